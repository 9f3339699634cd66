"""Command lines that do not arrive one per packet: several in one send, lines split across sends,
an over-long line among good ones, lines queued behind a PASS that waits, and ABOR sent as Telnet
urgent data in the forms clients use. Every complete line runs, in order, and gets its reply."""
import socket
import time
import unittest

from filecmds_support import ALL_PERMS, root_entry, user
from login_support import LOGGED_IN, NEED_PASSWORD, PASSWORD_CLOSED, WRONG_PASSWORD, LoginTestCase
from test_control_channel import ControlTestCase
from test_transfer_commands import TransferTestCase

OKAY = b"200 Command okay.\r\n"
UNKNOWN = b"500 Syntax error, Command not recognized.\r\n"
LOG_IN_FIRST = b"550 Please log in before issuing this command.\r\n"
OVERFLOW = b"451 Buffer overflow. Shutting down connection.\r\n"


class Pipelining(ControlTestCase):
    def test_commands_in_one_send_run_in_order(self):
        client = self.connect()
        client.send(b"NOOP\r\nPWD\r\nNOOPX\r\nacct x\nNOOP\rSYST\r\n")
        self.assertEqual([client.reply() for _ in range(6)], [
            OKAY, LOG_IN_FIRST, UNKNOWN, b"502 Command not implemented.\r\n", OKAY, LOG_IN_FIRST])
        self.assertEqual(client.command(b"NOOP\r\n"), OKAY)

    def test_many_commands_in_one_send_all_get_their_reply(self):
        # Far more than one receive buffer's worth: no line may be lost at a buffer's edge, and the
        # session must still serve others while it works through them.
        client = self.connect()
        lines = [b"NOOP %d\r\n" % i for i in range(2000)]
        client.send(b"".join(lines) + b"HELP SITE\r\n")
        other = self.connect()
        self.assertEqual(other.command(b"NOOP\r\n"), OKAY)
        for _ in lines:
            self.assertEqual(client.reply(), OKAY)
        self.assertTrue(client.reply().startswith(b"214- Supported SITE commands."))
        self.assertLogged("cntr Command: NOOP 1999")

    def wait_awaiting(self, count):
        """Until the server has logged `count` partial lines: the piece sent last was read alone."""
        needle = "cntr ParseGetCommand(): Incomplete data (missing CRLF) Awaiting followup."
        deadline = time.monotonic() + 5
        while self.server.log_text().count(needle) < count and time.monotonic() < deadline:
            self.server.flush_log()
            time.sleep(0.02)
        self.assertGreaterEqual(self.server.log_text().count(needle), count)

    def test_lines_split_across_sends(self):
        client = self.connect()
        # Each piece ends in a partial line or is answered before the next goes, so the server
        # reads it on its own.
        client.send(b"NOOP\r\nHE")
        self.assertEqual(client.reply(), OKAY)
        self.wait_awaiting(1)
        client.send(b"LP SI")
        self.wait_awaiting(2)
        client.send(b"TE\r\nNO")
        self.assertTrue(client.reply().startswith(b"214- Supported SITE commands."))
        self.wait_awaiting(3)
        # The LF of a CR LF arriving on its own belongs to the line before.
        client.send(b"OP\r")
        self.assertEqual(client.reply(), OKAY)
        client.send(b"\nNOOP a\r")
        self.assertEqual(client.reply(), OKAY)
        client.send(b"\n")
        self.assertEqual(client.command(b"NOOP b\r\n"), OKAY)
        self.assertLogged("cntr Command: NOOP b")


class PipelinedOverflow(ControlTestCase):
    def overflow_after(self, data, which, replies_before):
        client = self.connect()
        client.send(data)
        self.assertEqual(client.closed_after(), b"".join(replies_before) + OVERFLOW)
        self.assertLogged("cntr Possible attack detected (buffer overflow (%d)). Shutting down connection." % which)

    def test_limits_apply_to_each_line(self):
        # A NUL ends the parameter but not the line, so the line can reach the limit with a short
        # parameter: 267 bytes pass, 268 do not, wherever the line starts in what was received.
        longest = b"NOOP " + b"a" * 259 + b"\x00\r\n"
        self.assertEqual(len(longest), 267)
        client = self.connect()
        for lead in (b"", b"NOOP\r\n", b"NOOP\r\n" * 40):
            with self.subTest(lead=len(lead)):
                client.send(lead + longest + b"NOOP\r\n")
                for _ in range(lead.count(b"\r\n") + 2):
                    self.assertEqual(client.reply(), OKAY)

    def test_over_long_line_among_good_ones_closes_the_session(self):
        cases = [
            (b"NOOP\r\n" + b"NOOP " + b"a" * 259 + b"\x00b\r\n" + b"NOOP\r\n", 2, [OKAY]),
            (b"NOOP\r\n" * 40 + b"NOOP " + b"a" * 400 + b"\r\nNOOP\r\n", 2, [OKAY] * 40),
            (b"NOOP\r\nNOOP " + b"a" * 260 + b"\r\nNOOP\r\n", 3, [OKAY]),
        ]
        for data, which, replies_before in cases:
            with self.subTest(which=which, size=len(data)):
                self.overflow_after(data, which, replies_before)

    def test_nothing_runs_after_a_line_that_closes_the_session(self):
        client = self.connect()
        client.send(b"NOOP\r\nQUIT\r\nNOOP\r\nHELP\r\n")
        self.assertEqual(client.closed_after(), OKAY + b"221 Goodbye. Control connection closed.\r\n")
        self.assertLogged("cntr User from 127.0.0.1 logged out")
        self.assertNotIn("cntr Command: HELP", self.server.log_text())


class PipelinedLogin(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "Secret", "class": "User", "paths": [self.root()]},
            {"kind": "User", "name": "plain", "password": "Secret", "password_type": 0, "class": "User",
             "paths": [self.root()]},
        ])

    def test_lines_behind_a_pass_wait_for_its_answer(self):
        # A hashed password (checked on the worker) and a plain one (checked at once).
        for name in (b"bob", b"plain"):
            with self.subTest(name=name):
                client = self.connect()
                start = time.monotonic()
                client.send(b"USER " + name + b"\r\nPASS wrong\r\nUSER " + name +
                            b"\r\nPASS Secret\r\nNOOP\r\nPWD\r\n")
                self.assertEqual(client.reply(), NEED_PASSWORD)
                # Taken before the refusal, the USER would meet a session still in its login.
                self.assertEqual(client.reply(), WRONG_PASSWORD)
                self.assertGreaterEqual(time.monotonic() - start, 0.49)
                self.assertEqual(client.reply(), NEED_PASSWORD)
                self.assertEqual(client.reply(), LOGGED_IN)
                self.assertEqual(client.reply(), OKAY)
                self.assertEqual(client.reply(), b'257 "/" is current directory.\r\n')

    def test_refusal_that_closes_runs_nothing_queued_behind_it(self):
        client = self.connect()
        client.send(b"USER nosuch\r\nPASS guess\r\nNOOP\r\nHELP\r\n")
        self.assertEqual(client.reply(), NEED_PASSWORD)
        self.assertEqual(client.closed_after(), PASSWORD_CLOSED)
        self.assertLogged("00002 nosuch  cntr Illegal userid. Login refused.")
        self.assertNotIn("cntr Command: NOOP", self.server.log_text())


class UrgentAbort(TransferTestCase):
    def accounts(self):
        return [user("alice", [root_entry(**ALL_PERMS)])]

    def test_abor_sent_as_urgent_data_stops_a_running_upload(self):
        cases = [
            # (sent as urgent data, the rest): the last byte of the urgent send is the urgent byte.
            ("BSD ftp: IAC IP IAC urgent, then DM", b"\xff\xf4\xff", b"\xf2ABOR\r\n"),
            ("Telnet synch: DM is the urgent byte", b"\xff\xf4\xff\xf2", b"ABOR\r\n"),
            ("IP and DM without the second IAC", b"\xff\xf4\xf2", b"ABOR\r\n"),
            ("the whole line urgent (Python ftplib)", b"ABOR\r\n", b""),
        ]
        client = self.login()
        for name, urgent, rest in cases:
            with self.subTest(name):
                data = self.passive(client)
                self.assertTrue(client.cmd("STOR /pub/slow.bin").startswith(b"150 "))
                data.sendall(b"partial")
                client.sock.send(urgent, socket.MSG_OOB)
                if rest:
                    time.sleep(0.05)  # the urgent segment first, on its own
                    client.send(rest)
                self.assertEqual(client.reply(), b"426 Transfer aborted. Data connection closed.\r\n")
                self.assertEqual(client.reply(), b"226 Abort successful\r\n")
                self.assertEqual(client.cmd("NOOP"), OKAY)


if __name__ == "__main__":
    unittest.main()
