"""Names cannot forge lines: a command naming a file with a control byte is refused, names already on
the disk with such bytes show "?" in listings and log lines, the transfer log keeps its fields apart,
hidden names cannot be made, and a message file is read only up to 64 KiB."""
import os
import re
import unittest

from filecmds_support import ALL_PERMS, root_entry, user
from test_transfer_commands import TransferTestCase
from zarn_harness import CtrlClient

DENIED = b"550 Permission denied.\r\n"
CONTROL_NAMES = [b"esc\x1b[2Jname", b"del\x7f", b"bell\x07.txt", b"tab\tname", b"\x01"]


class ControlBytes(TransferTestCase):
    def make_tree(self):
        # Names a local user made; the FTP commands could not have.
        self.put("ftp/pub/forged\n-rw-r--r-- 1 ftp ftp 0 Jan 01 1990 fake.txt", b"x")
        self.put("ftp/pub/esc\x1b[2Jname", b"x")

    def test_commands_naming_control_bytes_are_refused(self):
        client = self.login()
        client.cmd("TYPE I")
        self.assertEqual(client.cmd("RNFR /pub/readme.txt"), b"350 Requested file action pending further information.\r\n")
        self.assertEqual(client.cmd(b"RNTO /pub/bad\x1bname"), DENIED)
        for name in CONTROL_NAMES:
            for command in (b"MKD", b"STOR", b"APPE", b"CWD", b"RETR", b"DELE", b"RMD", b"SIZE", b"RNFR"):
                with self.subTest(command=command, name=name):
                    self.assertEqual(client.cmd(command + b" /pub/" + name), DENIED)
        self.assertEqual(sorted(os.listdir(self.host("ftp/pub"))),
                         sorted(["readme.txt", "esc\x1b[2Jname", "forged\n-rw-r--r-- 1 ftp ftp 0 Jan 01 1990 fake.txt"]))

    def test_listings_and_log_lines_show_control_bytes_as_question_marks(self):
        client = self.login()
        listed = self.download(client, "NLST /pub")[1]
        self.assertEqual(sorted(listed.split(b"\r\n")),
                         [b"", b"esc?[2Jname", b"forged?-rw-r--r-- 1 ftp ftp 0 Jan 01 1990 fake.txt", b"readme.txt"])
        long = self.download(client, "LIST -l /pub")[1]
        self.assertEqual((long.count(b"\r\n"), long.count(b"\n")), (4, 4), long)  # "total" and three entries
        self.assertIn(b" forged?-rw-r--r-- 1 ftp ftp 0 Jan 01 1990 fake.txt\r\n", long)
        self.assertEqual(client.cmd(b"CWD /pub/\x1b]0;owned\x07\x7f"), DENIED)
        self.assertTrue(self.server.wait_log("cntr Command: CWD /pub/?]0;owned??"))
        self.assertIsNone(re.search(r"[\x00-\x08\x0b-\x1f\x7f]", self.server.log_text()))


class TransferLogFields(TransferTestCase):
    def ini_sections(self):
        sections = super().ini_sections()
        sections["IS_LOG"] = {"Wu-ftpd log file": "xfer.log"}
        sections["IS_CONSOLE"] = {"CK_NOANON": 0}
        return sections

    def accounts(self):
        return [user("guest", [root_entry(**ALL_PERMS)], email_password=1)]

    def test_blanks_in_the_name_and_the_e_mail_address_become_underscores(self):
        self.put("ftp/pub/my file.txt", b"twelve bytes")
        client = self.login_anonymous("me and you@example.org")
        client.cmd("TYPE I")
        self.assertEqual(self.download(client, "RETR /pub/my file.txt")[1], b"twelve bytes")
        self.assertTrue(self.server.wait_log(" ftp 0 *\n", name="xfer.log"))
        fields = self.server.log_text("xfer.log").splitlines()[0].split()
        self.assertEqual(len(fields), 17, fields)
        self.assertEqual(fields[7:], ["12", "D:\\ftp\\pub\\my_file.txt", "b", "_", "o", "a",
                                      "me_and_you@example.org", "ftp", "0", "*"])

    def login_anonymous(self, email):
        client = CtrlClient(self.server.port)
        self.clients.append(client)
        client.reply()
        self.assertTrue(client.cmd("USER guest").startswith(b"331 "))
        self.assertTrue(client.cmd(f"PASS {email}").endswith(b"230 User logged in, proceed.\r\n"))
        return client


class HiddenNames(TransferTestCase):
    def test_hidden_names_cannot_be_made(self):
        client = self.login()
        self.assertEqual(client.cmd("RNFR /pub/readme.txt"), b"350 Requested file action pending further information.\r\n")
        self.assertEqual(client.cmd("RNTO /pub/.readme.txt"), DENIED)
        for command in ("STOR /pub/.hidden", "APPE /pub/.hidden", "STOU /pub/.hidden", "MKD /pub/.dir",
                        "MKD .message.ftp.txt", "STOR .message.ftp.txt"):
            with self.subTest(command=command):
                self.assertEqual(client.cmd(command), DENIED)
        self.assertEqual(sorted(os.listdir(self.host("ftp/pub"))), ["readme.txt"])
        self.assertEqual(sorted(os.listdir(self.host("ftp"))), ["pub", "sub"])


class BoundedMessageFile(TransferTestCase):
    options = {"Dir message filename": "README.msg"}

    def test_only_the_first_64_kib_of_a_message_file_are_read(self):
        client = self.login()
        line = b"x" * 99 + b"\n"
        self.upload(client, "STOR /pub/README.msg", line * 10000)  # about 1 MB
        reply = client.cmd("CWD /pub")
        # 655 whole lines and 36 bytes of the next one: the first 64 KiB of the file.
        self.assertEqual(len(re.findall(rb"250- x{99}\r\n", reply)), 655)
        self.assertTrue(reply.endswith(b'\r\n250 ' + b"x" * 36 + b'"/pub" is current directory.\r\n'), reply[-200:])
        self.assertEqual(reply.count(b"x"), 65536 - 655)


if __name__ == "__main__":
    unittest.main()
