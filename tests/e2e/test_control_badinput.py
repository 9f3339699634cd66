"""Hostile and broken clients against the real daemon: garbage, NUL bytes, Telnet sequences,
backspaces, callers that vanish. Each is answered or closed, and the server keeps serving."""
import random
import socket
import struct
import time
import unittest

from test_control_channel import ControlTestCase, GREETING


class BadInput(ControlTestCase):
    def assertStillServing(self):
        self.assertIsNone(self.server.proc.poll())
        client = self.connect()
        self.assertEqual(client.greeting, GREETING)
        self.assertEqual(client.command(b"NOOP\r\n"), b"200 Command okay.\r\n")

    def test_nul_bytes_and_telnet_sequences(self):
        cases = [
            (b"NOOP\x00junk\r\n", b"200 Command okay."),
            (b"\x00\x00\x00\r\n", b"500 Syntax error, Command not recognized."),
            (b"NO\x00OP\r\n", b"500 Syntax error, Command not recognized."),
            (b"\xff\xf4\xff\xfdNOOP\r\n", b"500 Syntax error, Command not recognized."),
            (b"\xff\xfb\x01\r\n", b"500 Syntax error, Command not recognized."),
            (b"NOOP\r\n\x08\x08", b"200 Command okay."),
        ]
        client = self.connect()
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(client.command(line), expected + b"\r\n")
        client.send(b"\x08\x08\x08")
        self.assertLogged("cntr ParseGetCommand(): Receive() returned 0.")
        self.assertEqual(client.command(b"NOOP\r\n"), b"200 Command okay.\r\n")
        self.assertStillServing()

    def test_binary_garbage_is_answered_or_closed(self):
        rng = random.Random(1234)
        for _ in range(20):
            client = self.connect()
            try:
                for _ in range(10):
                    client.send(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 600))) + b"\r\n")
                    try:
                        code = client.reply()[:3]
                    except (EOFError, ConnectionError):
                        break
                    self.assertIn(code, (b"200", b"214", b"451", b"500", b"501", b"502", b"550"))
            except ConnectionError:
                pass
        self.assertStillServing()

    def test_callers_that_vanish(self):
        # Gone before the greeting, gone with a reset, gone in the middle of a line.
        socket.create_connection(("127.0.0.1", self.server.port)).close()
        reset = socket.create_connection(("127.0.0.1", self.server.port))
        reset.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        reset.close()
        half = self.connect()
        half.send(b"HELP SI")
        half.close()
        self.assertLogged("00004 prelogin  cntr User from 127.0.0.1 logged out")
        self.assertStillServing()

    def test_many_idle_callers_then_all_leave(self):
        clients = [self.connect() for _ in range(200)]
        for client in clients:
            client.close()
        self.clients = []
        self.assertLogged("00201 prelogin  cntr User from 127.0.0.1 logged out")
        self.assertStillServing()


if __name__ == "__main__":
    unittest.main()
