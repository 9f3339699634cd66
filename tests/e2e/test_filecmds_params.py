"""TYPE, STRU, MODE, SYST, SIZE and MDTM against the real daemon."""
import os
import unittest

from filecmds_support import FileCommandTestCase, root_entry, user

DENIED = b"550 Permission denied.\r\n"
NOT_IMPLEMENTED = b"504 Command not implemended for that parameter.\r\n"
BIG_SIZE = (5 << 30) + 7  # beyond 32 bits
DATED = 981173106  # 2001-02-03 04:05:06 UTC


class TransferParameters(FileCommandTestCase):
    def test_type_table(self):
        ascii_default = b"200 Type is ASCII (No subclass parameter defined, Non-Print used as default.)\r\n"
        c = self.login()
        self.assertReplies(c, [
            ("TYPE A", ascii_default),
            ("TYPE a", ascii_default),
            ("TYPE AN", ascii_default),
            ("TYPE A N", b"200 Type is ASCII Non-Print\r\n"),
            ("TYPE a n extra", b"200 Type is ASCII Non-Print\r\n"),
            ("TYPE A T", NOT_IMPLEMENTED),
            ("TYPE A C", NOT_IMPLEMENTED),
            ("TYPE A ", NOT_IMPLEMENTED),
            ("TYPE I", b"200 Type is Image (Binary)\r\n"),
            ("TYPE i anything", b"200 Type is Image (Binary)\r\n"),
            ("TYPE L 8", b"200 Byte length is 8 bit\r\n"),
            ("TYPE l8", b"200 Byte length is 8 bit\r\n"),
            ("TYPE L   08", b"200 Byte length is 8 bit\r\n"),
            ("TYPE L 7", NOT_IMPLEMENTED),
            ("TYPE L", NOT_IMPLEMENTED),
            ("TYPE E", NOT_IMPLEMENTED),
            ("TYPE  I", NOT_IMPLEMENTED),
        ])

    def test_stru_and_mode_tables(self):
        c = self.login()
        self.assertReplies(c, [
            ("STRU F", b"200 Structure set to FILE.\r\n"),
            ("STRU File", b"200 Structure set to FILE.\r\n"),
            ("STRU f", NOT_IMPLEMENTED),
            ("STRU R", NOT_IMPLEMENTED),
            ("STRU P", NOT_IMPLEMENTED),
            ("MODE S", b"200 Mode set to STREAM.\r\n"),
            ("MODE s", b"200 Mode set to STREAM.\r\n"),
            ("MODE B", NOT_IMPLEMENTED),
            ("MODE C", NOT_IMPLEMENTED),
        ])

    def test_syst_by_default(self):
        self.assertEqual(self.login().cmd("SYST"), b"215 UNIX Type: L8\r\n")


class SystWithoutUnixResponse(FileCommandTestCase):
    options = {"SYST response": 0}

    def test_syst_names_system_program_and_version(self):
        self.assertEqual(self.login().cmd("SYST"),
                         b"215 UNKNOWN (ZARN-DOZI 1.67-04 Copyright (C) 2026 the Zarn FTP Daemon developers)\r\n")


class SizeAndTime(FileCommandTestCase):
    def accounts(self):
        return [user("alice", [root_entry(read=1, list=1)]),
                user("blind", [root_entry(read=1)])]  # may read files, list nothing

    def make_tree(self):
        self.put("ftp/pub/dated.txt", b"12345", mtime=DATED)
        with open(self.host("ftp/pub/big.iso"), "wb") as f:
            f.truncate(BIG_SIZE)
        self.put("ftp/pub/.hidden", b"x")
        os.makedirs(self.host("ftp/[$user]"))
        os.symlink("../../secret/secret.txt", self.host("ftp/pub/link.txt"))

    def setUp(self):
        # The daemon runs in a zone far from UTC; MDTM must not follow it.
        old = os.environ.get("TZ")
        os.environ["TZ"] = "Pacific/Kiritimati"
        self.addCleanup(lambda: os.environ.pop("TZ") if old is None else os.environ.update(TZ=old))
        super().setUp()

    def test_size_and_mdtm_of_files(self):
        c = self.login()
        self.assertReplies(c, [
            ("SIZE pub/dated.txt", b"213 5\r\n"),
            ("SIZE /pub/big.iso", b"213 %d\r\n" % BIG_SIZE),
            ("MDTM pub/dated.txt", b"213 20010203040506\r\n"),
            ("CWD pub", b'250 "/pub" is current directory.\r\n'),
            ("SIZE readme.txt", b"213 13\r\n"),
            ("MDTM DATED.TXT", b"213 20010203040506\r\n"),
        ])

    def test_directories_are_not_plain_files(self):
        c = self.login()
        self.assertReplies(c, [
            ("SIZE pub", b"550 pub: not a plain file.\r\n"),
            ("MDTM ./pub/", b"550 ./pub/: not a plain file.\r\n"),
            ("SIZE [$user]", b"550 [$user]: not a plain file.\r\n"),
        ])
        blind = self.login("blind")
        self.assertReplies(blind, [("SIZE pub", DENIED), ("SIZE pub/dated.txt", b"213 5\r\n")])

    def test_refusals(self):
        c = self.login()
        for path in ("pub/missing", "pub/.hidden", "pub/link.txt", "../secret/secret.txt",
                     "D:\\secret\\secret.txt", "pub/.../dated.txt", "pub/ ./dated.txt", "pub/.index.txt"):
            for verb in ("SIZE", "MDTM"):
                with self.subTest(command=f"{verb} {path}"):
                    self.assertEqual(c.cmd(f"{verb} {path}"), DENIED)

    def test_generated_index_names(self):
        c = self.login()
        self.assertReplies(c, [
            ("SIZE .index.txt", b"213 0\r\n"),
            ("SIZE .SysIdx.TXT", b"213 0\r\n"),
            ("MDTM .sysidx.txt", b"213 19900101000000\r\n"),
            ("MDTM .Index.txt", b"213 19900101000000\r\n"),
        ])


class SizeWithIndexDisabled(FileCommandTestCase):
    options = {"Disable Index": 1}

    def make_tree(self):
        self.put("ftp/.index.txt", b"a real one")

    def test_index_names_are_resolved_as_ordinary_files(self):
        # The real file is hidden (its name begins with "."), so path resolution refuses it.
        c = self.login()
        self.assertReplies(c, [("SIZE .index.txt", DENIED), ("MDTM .sysidx.txt", DENIED)])


if __name__ == "__main__":
    unittest.main()
