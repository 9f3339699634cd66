"""Passwords against the real daemon: the debug log never shows one, every refused PASS waits longer
than the one before on the same connection (without holding up anyone else), and passwords set by
the import are stored as salted hashes, compared exactly and checked away from the main thread."""
import re
import socket
import time
import unittest

from login_support import LOGGED_IN, NEED_PASSWORD, PASSWORD_CLOSED, WRONG_PASSWORD, LoginTestCase

HASH_SHAPE = re.compile(r"^\$6\$[./0-9A-Za-z]{16}\$[./0-9A-Za-z]{86}$")


class PasswordsInTheLog(LoginTestCase):
    def prepare(self):
        self.import_accounts([{"kind": "User", "name": "bob", "password": "Hidden1", "class": "User",
                               "paths": [self.root()]}])

    def test_debug_log_shows_pass_as_stars(self):
        client = self.connect()
        self.assertEqual(client.login("bob", "Hidden1"), LOGGED_IN)
        self.assertEqual(client.cmd("PASS Hidden2"), WRONG_PASSWORD)
        self.assertEqual(client.cmd("NOOP"), b"200 Command okay.\r\n")
        self.assertLogged("00002 bob  cntr Command: NOOP ")
        log = self.server.log_text()
        self.assertEqual(log.count("00002 bob  cntr Command: PASS ****"), 2, log)
        self.assertNotIn("Hidden", log)


class RefusalWaits(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "Secret", "class": "User", "paths": [self.root()]},
            {"kind": "User", "name": "plain", "password": "Secret", "password_type": 0, "class": "User",
             "paths": [self.root()]},
        ])

    def timed_pass(self, client, password):
        start = time.monotonic()
        reply = client.cmd("PASS " + password)
        return reply, time.monotonic() - start

    def test_each_refusal_in_a_row_waits_longer_and_the_right_password_still_logs_in(self):
        client = self.connect()
        waits = []
        for _ in range(2):
            self.assertEqual(client.cmd("USER bob"), NEED_PASSWORD)
            reply, seconds = self.timed_pass(client, "wrong")
            self.assertEqual(reply, WRONG_PASSWORD)
            waits.append(seconds)
        # The third refusal, due after two seconds: meanwhile the server serves another client.
        self.assertEqual(client.cmd("USER bob"), NEED_PASSWORD)
        start = time.monotonic()
        client.send(b"PASS wrong\r\n")
        other = self.connect()
        self.assertEqual(other.login("bob", "Secret"), LOGGED_IN)
        client.sock.setblocking(False)
        with self.assertRaises(BlockingIOError):
            client.sock.recv(1)  # still waiting while the other client is already logged in
        client.sock.setblocking(True)
        self.assertEqual(client.reply(), WRONG_PASSWORD)
        waits.append(time.monotonic() - start)
        # Half a second, doubling with each refusal in a row (lower bounds: the waits are the rule).
        self.assertGreaterEqual(waits[0], 0.49, waits)
        self.assertGreaterEqual(waits[1], 0.99, waits)
        self.assertGreaterEqual(waits[2], 1.99, waits)
        self.assertEqual(client.login("bob", "Secret"), LOGGED_IN)
        self.assertLogged("00002 bob  cntr Wrong password. Login refused.")

    def test_a_command_sent_during_the_wait_is_taken_only_after_the_refusal(self):
        # A hashed password and a plain one, which is compared without the worker.
        for name in ("bob", "plain"):
            with self.subTest(name=name):
                client = self.connect()
                self.assertEqual(client.cmd("USER " + name), NEED_PASSWORD)
                start = time.monotonic()
                client.send(b"PASS wrong\r\n")
                time.sleep(0.1)  # in a segment of its own, after the server has read the PASS
                client.send(b"USER " + name.encode() + b"\r\n")
                # Taken at once, the USER would meet the session still waiting for its password and be
                # refused ("Already logged in"); held back, it starts the next try.
                self.assertEqual(client.reply(), WRONG_PASSWORD)
                self.assertEqual(client.reply(), NEED_PASSWORD)
                self.assertGreaterEqual(time.monotonic() - start, 0.49)
                self.assertEqual(client.cmd("PASS Secret"), LOGGED_IN)

    def test_pass_for_an_unknown_name_is_refused_after_the_wait_too(self):
        client = self.connect()
        self.assertEqual(client.cmd("USER nosuch"), NEED_PASSWORD)
        reply, seconds = self.timed_pass(client, "guess")
        self.assertEqual(reply, PASSWORD_CLOSED)
        self.assertGreaterEqual(seconds, 0.49)
        self.assertTrue(client.is_closed())
        self.assertLogged("00002 nosuch  cntr Illegal userid. Login refused.")


class HashedPasswords(LoginTestCase):
    # Seventeen connections from one address wait for their login at once below.
    sections = {"Options Tab": {"Max Prelogin Connections Per IP": 0}}

    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "Secret", "class": "User", "paths": [self.root()]},
            {"kind": "User", "name": "plain", "password": "Secret", "password_type": 0, "class": "User",
             "paths": [self.root()]},
        ])

    def test_imported_password_is_stored_as_a_salted_hash_and_compared_exactly(self):
        self.server.stop()
        accounts = self.export_accounts()
        bob = accounts[("User", "bob")]
        self.assertEqual(bob["password_type"], 2)
        self.assertRegex(bob["password"], HASH_SHAPE)
        # An explicit type keeps the text as given.
        plain = accounts[("User", "plain")]
        self.assertEqual((plain["password"], plain["password_type"]), ("Secret", 0))
        self.server.start()
        client = self.connect()
        for wrong in ("secret", "SECRET", "Secret "):
            self.assertEqual(client.login("bob", wrong), WRONG_PASSWORD, wrong)
        self.assertEqual(client.login("bob", "Secret"), LOGGED_IN)
        self.assertEqual(self.connect().login("plain", "sECRET"), LOGGED_IN)

    def test_many_logins_at_once_and_sessions_that_leave_before_their_answer(self):
        leaving = []
        for _ in range(5):
            client = self.connect()
            self.assertEqual(client.cmd("USER bob"), NEED_PASSWORD)
            client.send(b"PASS Secret\r\n")
            leaving.append(client)
        for client in leaving:
            client.sock.shutdown(socket.SHUT_RDWR)
        staying = [self.connect() for _ in range(12)]
        for client in staying:
            self.assertEqual(client.cmd("USER bob"), NEED_PASSWORD)
        for client in staying:
            client.send(b"PASS Secret\r\n")
        for client in staying:
            self.assertEqual(client.reply(), LOGGED_IN)
            self.assertEqual(client.cmd("NOOP"), b"200 Command okay.\r\n")
        self.server.stop()
        self.assertGreaterEqual(self.export_accounts()[("User", "bob")]["logins"], 12)


if __name__ == "__main__":
    unittest.main()
