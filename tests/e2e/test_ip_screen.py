"""Connect-time screening by the absolute-deny masks of the first default set."""
import socket
import unittest

from zarn_harness import Server


def greeting_from(source, port):
    """The first bytes the server sends to a client bound to `source`, or b"" when it drops it."""
    with socket.socket() as s:
        s.settimeout(10)
        s.bind((source, 0))
        try:
            s.connect(("127.0.0.1", port))
            return s.recv(4096)
        except ConnectionResetError:  # the reset may even beat connect's return
            return b""


class AbsoluteDenyTest(unittest.TestCase):
    def test_denied_address_is_dropped_without_a_reply_and_allowed_one_is_greeted(self):
        with Server() as server:
            server.import_accounts([{"kind": "Default", "name": "System", "absolute": 1,
                                     "deny_masks": "*.*.*.*", "allow_masks": "127.0.0.1"}])
            server.start()
            self.assertTrue(greeting_from("127.0.0.1", server.port).startswith(b"220"))
            self.assertEqual(greeting_from("127.0.0.2", server.port), b"")
            self.assertTrue(server.wait_log("IP Address is defined as ABSOLUTE DENY. Access denied."))
            self.assertEqual(server.log_text().count("ABSOLUTE DENY"), 1)

    def test_deny_masks_without_the_absolute_flag_do_not_screen_at_connect(self):
        with Server() as server:
            server.import_accounts([{"kind": "Default", "name": "System", "absolute": 0,
                                     "deny_masks": "127.0.0.*"}])
            server.start()
            self.assertTrue(greeting_from("127.0.0.2", server.port).startswith(b"220"))


if __name__ == "__main__":
    unittest.main()
