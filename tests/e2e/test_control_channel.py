"""Control channel against the real daemon: sessions and handles, the greeting, HELP, the verb scan,
line assembly, the generic refusals of the command table, and going off line."""
import os
import signal
import socket
import time
import unittest

from zarn_harness import CtrlClient, Server

GREETING = (b"220- Qexa's Fan Club FTP Service ZARN-DOZI 1.67-04 Ready\r\n"
            b"220 Please enter your user name.\r\n")

# The command table in its order: (verb, implemented).
COMMANDS = [
    (b"HELP", 1), (b"NOOP", 1), (b"QUIT", 1), (b"USER", 1), (b"PASS", 1), (b"ACCT", 0), (b"CWD", 1),
    (b"XCWD", 1), (b"CDUP", 1), (b"XCUP", 1), (b"SMNT", 0), (b"REIN", 0), (b"PORT", 1), (b"PASV", 1),
    (b"TYPE", 1), (b"STRU", 1), (b"MODE", 1), (b"RETR", 1), (b"STOR", 1), (b"STOU", 1), (b"APPE", 1),
    (b"ALLO", 0), (b"REST", 1), (b"RNFR", 1), (b"RNTO", 1), (b"ABOR", 1), (b"\xff\xf4\xf2ABOR", 1),
    (b"\xff\xf4\xff\xf2ABOR", 1), (b"DELE", 1), (b"RMD", 1), (b"XRMD", 1), (b"MKD", 1), (b"XMKD", 1),
    (b"PWD", 1), (b"XPWD", 1), (b"LIST", 1), (b"NLST", 1), (b"SITE", 1), (b"SYST", 1), (b"STAT", 0),
    (b"SIZE", 1), (b"MDTM", 1),
]

SITE_HELP = [
    "MSG <any message>\r\nSends a message to the console",
    "CHOWN <user name> <file or pattern\r\nChanges the owner of a file/files",
    "CHMOD <octal mode> <file or pattern>\r\nChanges the permissions of a file/files",
    "CHGRP <class> <pattern or file>\r\nChanges the group (class) of a file/files",
    "WHO\r\nLists the users online",
    "MSGU <user handle> <any message>\r\nSends a message to a user",
    "SHUTDOWN\r\nShuts the system down",
    "DISABLE <USER | GROUP | CLASS> <account name>\r\nDisables an account",
    "ENABLE <USER | GROUP | CLASS> <account name>\r\nEnbles an account",
    "KICK <user handle>\r\nThrow a user off",
    "CLOSE\r\nClose the system for everyone but system operators",
    "OPEN\r\nOpen the system for general access",
    "ANON <ALLOW | DENY>\r\nAllow or deny anonymous access",
    "SHOW\r\nTries to show the server console when running as a NT service",
    "CHAT <MODE=ON|OFF PROTOCOL=ASYNC REPLYCODE=nnn>\r\nTurns on async chat mode for the session",
    "PASS <new password>\r\nChange the password for the user",
]


def reply_lines(code, text):
    """The wire form of a reply text, built independently of the server."""
    pieces = text.split(b"\n")
    if len(pieces) > 1 and pieces[-1] == b"":
        pieces.pop()
    out = b""
    for i, piece in enumerate(pieces):
        sep = b" " if i == len(pieces) - 1 else b"- "
        out += b"%03d" % code + sep + piece + b"\r\n"
    return out


class ControlTestCase(unittest.TestCase):
    sections = None

    def setUp(self):
        self.server = Server(self.sections)
        self.prepare()
        self.server.start()
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.server.cleanup()

    def prepare(self):
        """Write files into the installation folder before the daemon starts."""

    def write(self, name, data):
        with open(self.server.path(name), "wb") as f:
            f.write(data)

    def connect(self, greeting=True):
        client = CtrlClient(self.server.port)
        self.clients.append(client)
        if greeting:
            client.greeting = client.reply()
        return client

    def assertLogged(self, needle):
        self.assertTrue(self.server.wait_log(needle), f"not in the log: {needle!r}")


class SessionLifecycle(ControlTestCase):
    def test_handles_count_up_from_one_and_are_not_reused(self):
        # The harness's own probe connection was the first session.
        self.assertLogged("00001 prelogin  cntr Connected to Local IP: 127.0.0.1")
        a = self.connect()
        b = self.connect()
        self.assertLogged("00002 prelogin  cntr Connected to Local IP: 127.0.0.1")
        self.assertLogged("00003 prelogin  cntr Connected to Local IP: 127.0.0.1")
        a.close()
        self.assertLogged("00002 prelogin  cntr Connection closed.")
        self.assertLogged("00002 prelogin  cntr User from 127.0.0.1 logged out")
        self.connect()
        self.assertLogged("00004 prelogin  cntr Connected to Local IP: 127.0.0.1")
        self.assertEqual(b.command(b"NOOP\r\n"), b"200 Command okay.\r\n")

    def test_greeting_without_message_file(self):
        self.assertEqual(self.connect().greeting, GREETING)

    def test_current_ip_number_file_holds_only_the_address(self):
        with open(self.server.path("CurrentIPNumber.txt"), "rb") as f:
            content = f.read()
        self.assertRegex(content, rb"^\d+\.\d+\.\d+\.\d+$")

    def test_going_offline_sends_421_to_every_session_and_online_again(self):
        clients = [self.connect(), self.connect()]
        self.server.signal(signal.SIGUSR1)
        for client in clients:
            self.assertEqual(client.closed_after(),
                             b"421 Server is going offline. Control connection closed.\r\n")
        self.assertLogged("Going offline. Any connections will be closed.")
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", self.server.port), timeout=2).close()
        self.server.signal(signal.SIGUSR2)
        self.server.wait_listening()
        self.assertEqual(self.connect().command(b"NOOP\r\n"), b"200 Command okay.\r\n")


class GreetingMessageFiles(ControlTestCase):
    def prepare(self):
        self.write("sysmsg0.txt", b"Hi [$user] from [$origin]: [$credit] [$nosuch] \\[$user] "
                                  b"[$programname]\r\nsee [sysmsg2.txt] \\[sysmsg1.txt]\r\n")

    def test_message_file_lines_lead_the_last_line_with_macros_expanded(self):
        self.assertEqual(self.connect().greeting,
                         b"220- Qexa's Fan Club FTP Service ZARN-DOZI 1.67-04 Ready\r\n"
                         b"220- Hi username from 127.0.0.1: unavailable $nosuch [$user] ZARN-DOZI\r\n"
                         b"220- see [sysmsg2.txt] [sysmsg1.txt]\r\n"
                         b"220 Please enter your user name.\r\n")

    def test_address_variant_wins_and_an_empty_one_falls_back(self):
        self.write("sysmsg0@127.0.0.1.txt", b"only for 127.0.0.1\n")
        self.assertIn(b"220- only for 127.0.0.1\r\n", self.connect().greeting)
        self.write("sysmsg0@127.0.0.1.txt", b"")
        self.assertIn(b"220- Hi username", self.connect().greeting)
        os.remove(self.server.path("sysmsg0.txt"))
        self.assertEqual(self.connect().greeting, GREETING)
        self.assertLogged("cntr SendCtrlMsg(): Unable to open message file")


class HelpReplies(ControlTestCase):
    def prepare(self):
        self.write("sysmsg7.txt", b"Mail [$email]\r\n")

    def test_help_lists_the_command_table_nine_to_a_line(self):
        text = b"The following commands are recognized (* == unimplemented)\n"
        for i, (verb, implemented) in enumerate(COMMANDS):
            text += (b" " if implemented else b"*") + verb.ljust(4) + b"  "
            if i % 9 == 8:
                text += b"\n"
        text += b"\nDirect any comments about ZARN-DOZI to zarn-dozi-maintainers@example.org Mail ftpadmin@localhost\n"
        client = self.connect()
        self.assertEqual(client.command(b"HELP\r\n"), reply_lines(214, text))
        self.assertEqual(client.command(b"help nothing\r\n"), reply_lines(214, text))

    def test_help_site_lists_the_site_commands_for_any_case(self):
        text = b"Supported SITE commands. Some commands are restricted.\n\n"
        for help_text in SITE_HELP:
            text += help_text.replace("\r", "").encode() + b"\n\n"
        client = self.connect()
        self.assertEqual(client.command(b"HELP SITE\r\n"), reply_lines(214, text))
        self.assertEqual(client.command(b"HELP site\r\n"), reply_lines(214, text))


class CommandReception(ControlTestCase):
    def test_verbs_and_generic_refusals_before_login(self):
        cases = [
            (b"noop\r\n", b"200 Command okay."),
            (b"NoOp with a parameter\r\n", b"200 Command okay."),
            (b"NOOP\n", b"200 Command okay."),
            (b"NOOP\r", b"200 Command okay."),
            (b"NOOPX\r\n", b"500 Syntax error, Command not recognized."),
            (b"ABCDEFGHI\r\n", b"500 Syntax error."),
            (b"NOOP\tx\r\n", b"500 Syntax error."),
            (b"\r\n", b"500 Syntax error, Command not recognized."),
            (b"ACCT x\r\n", b"502 Command not implemented."),
            (b"SMNT x\r\n", b"502 Command not implemented."),
            (b"REIN\r\n", b"502 Command not implemented."),
            (b"ALLO 100\r\n", b"502 Command not implemented."),
            (b"STAT\r\n", b"502 Command not implemented."),
            (b"PWD x\r\n", b"501 This command does not take parameters."),
            (b"RETR\r\n", b"501 This command require a paremeter."),
            (b"RETR file.txt\r\n", b"550 Please log in before issuing this command."),
            (b"RNTO x\r\n", b"550 Please log in before issuing this command."),
            (b"SITE\r\n", b"501 This command require a paremeter."),
            (b"SITE WHO\r\n", b"550 Please log in before issuing this command."),
            (b"SITE MSG hello\r\n", b"550 Restricted command. Permission denied."),
            (b"SITE HELP\r\n", b"550 Restricted command. Permission denied."),
            (b"site help\r\n", b"550 Restricted command. Permission denied."),
            (b"SITE ICON\r\n", b"550 Please log in before issuing this command."),
            (b"SITE LN a b\r\n", b"502 Command not implemented."),
            (b"SITE NOSUCH\r\n", b"500 Syntax error, Command not recognized."),
            (b"\xff\xf4\xf2ABOR\r\n", b"550 Please log in before issuing this command."),
            (b"\xff\xf4\xff\xf2abor\r\n", b"550 Please log in before issuing this command."),
        ]
        client = self.connect()
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(client.command(line), expected + b"\r\n")
        self.assertLogged("cntr ParseGetCommand(): 'NOOPX' Unknown command.")
        self.assertLogged("cntr ParseGetCommand(): 'ABCDEFGHI' Syntax error in command verb.")
        self.assertLogged("cntr Command: NOOP with a parameter")

    def test_line_in_two_chunks_is_one_command(self):
        client = self.connect()
        client.send(b"HELP SI")
        self.assertLogged("cntr ParseGetCommand(): Incomplete data (missing CRLF) Awaiting followup.")
        self.assertTrue(client.command(b"TE\r\n").startswith(b"214- Supported SITE commands."))

    def test_both_of_two_commands_in_one_chunk_run(self):
        client = self.connect()
        self.assertEqual(client.command(b"NOOP\r\nHELP\r\n"), b"200 Command okay.\r\n")
        self.assertTrue(client.reply().startswith(b"214- The following commands are recognized"))
        self.assertEqual(client.command(b"NOOP\r\n"), b"200 Command okay.\r\n")

    def test_command_log_line_shortens_the_parameter_to_80(self):
        client = self.connect()
        parameter = b"p" * 100 + b"0123456789" * 8
        client.command(b"NOOP " + parameter + b"\r\n")
        self.assertLogged("cntr Command: NOOP *p" + "0123456789" * 8)

    def test_longest_line_and_parameter_pass(self):
        client = self.connect()
        self.assertEqual(client.command(b"NOOP " + b"a" * 259 + b"\r\n"), b"200 Command okay.\r\n")


class Overflow(ControlTestCase):
    def assertOverflow(self, client, which):
        self.assertEqual(client.closed_after(), b"451 Buffer overflow. Shutting down connection.\r\n")
        self.assertLogged("cntr Possible attack detected (buffer overflow (%d)). Shutting down connection." % which)

    def test_line_of_268_bytes_is_overflow_2(self):
        client = self.connect()
        client.send(b"NOOP " + b"a" * 261 + b"\r\n")
        self.assertOverflow(client, 2)

    def test_line_growing_past_the_buffer_over_two_chunks_is_overflow_2(self):
        client = self.connect()
        client.send(b"NOOP " + b"a" * 200)
        self.assertLogged("Awaiting followup.")
        client.send(b"b" * 100 + b"\r\n")
        self.assertOverflow(client, 2)

    def test_parameter_of_260_bytes_is_overflow_3(self):
        client = self.connect()
        client.send(b"NOOP " + b"a" * 260 + b"\r\n")
        self.assertOverflow(client, 3)

    def test_site_parameter_of_260_bytes_is_overflow_3(self):
        client = self.connect()
        client.send(b"SITE MSG " + b"a" * 256 + b"\r\n")
        self.assertOverflow(client, 3)


class ReverseNameLookup(ControlTestCase):
    sections = {"Options Tab": {"Reverse DNS Lookup": 1}}

    def test_callers_name_is_looked_up_and_logged(self):
        client = self.connect()
        self.assertLogged("cntr IP name resolved to ")
        self.assertEqual(client.command(b"NOOP\r\n"), b"200 Command okay.\r\n")


if __name__ == "__main__":
    unittest.main()
