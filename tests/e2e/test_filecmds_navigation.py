"""CWD/XCWD, CDUP/XCUP and PWD/XPWD against the real daemon, and the path arguments that must never
lead out of what the account's list covers."""
import os
import unittest

from filecmds_support import FileCommandTestCase, user

DENIED = b"550 Permission denied.\r\n"


def current(path):
    return b'250 "%s" is current directory.\r\n' % path


def pwd(path):
    return b'257 "%s" is current directory.\r\n' % path


class Navigation(FileCommandTestCase):
    def make_tree(self):
        os.makedirs(self.host("ftp/pub/deeper"))
        os.makedirs(self.host("ftp/[$user] [sysmsg1.txt]"))
        self.put("ftp/pub/.message.ftp.txt", b"Welcome to pub, [$user].\r\n")
        os.symlink("../secret", self.host("ftp/escape"))

    def test_walking_down_and_up_with_every_alias(self):
        c = self.login()
        self.assertReplies(c, [
            ("PWD", pwd(b"/")),
            ("CWD pub/deeper", current(b"/pub/deeper")),
            ("XPWD ignored parameter", pwd(b"/pub/deeper")),
            ("CDUP", b"250- Welcome to pub, alice.\r\n" + current(b"/pub")),
            ("XCUP", current(b"/")),
            ("XCWD /pub/./deeper/../deeper", current(b"/pub/deeper")),
            ("CWD \\sub", current(b"/sub")),
            ("CWD ../pub", b"250- Welcome to pub, alice.\r\n" + current(b"/pub")),
        ])

    def test_cdup_at_the_root_answers_as_cwd_dot_dot(self):
        c = self.login()
        # The root's parent, D:\, is covered by no entry of the account.
        self.assertReplies(c, [("CDUP", DENIED), ("CWD ..", DENIED), ("XCUP", DENIED), ("PWD", pwd(b"/"))])

    def test_a_bracketed_directory_name_is_sent_literally(self):
        c = self.login()
        self.assertEqual(c.cmd("CWD [$user] [sysmsg1.txt]"), current(b"/[$user] [sysmsg1.txt]"))
        self.assertEqual(c.cmd("PWD"), pwd(b"/[$user] [sysmsg1.txt]"))

    def test_paths_outside_the_account_are_refused_and_leave_the_directory(self):
        c = self.login()
        c.cmd("CWD pub")
        cases = [
            "../../secret", "/../secret", "..\\..\\secret", "../../../../../../secret",
            "D:\\secret", "d:/secret", "D:", "C:\\", "C:\\etc", "C:etc", "/C/etc", "\\d\\secret",
            "...", "deeper/.../x", "....", " .", "deeper/ ./x", " \\x",
            "/escape", "../escape", "/escape/../escape",
            "x" * 259, "deeper/" + "y" * 250,
            "missing", "readme.txt",
        ]
        for path in cases:
            with self.subTest(path=path):
                self.assertEqual(c.cmd("CWD " + path), DENIED)
        self.assertEqual(c.cmd("PWD"), pwd(b"/pub"))
        self.assertTrue(self.server.wait_log("Illegal path: '...' is not allowed."))
        self.assertTrue(self.server.wait_log("Illegal path: Space can not be followed by '.' or '\\'."))

    def test_a_nul_byte_ends_the_argument(self):
        c = self.login()
        self.assertEqual(c.cmd(b"CWD pub\x00/../../secret"), b"250- Welcome to pub, alice.\r\n" + current(b"/pub"))
        self.assertEqual(c.cmd(b"CWD deeper\x00"), current(b"/pub/deeper"))
        self.assertEqual(c.cmd(b"MKD \x00../../secret/x"), b"501 This command require a paremeter.\r\n")
        self.assertEqual(os.listdir(self.host("secret")), ["secret.txt"])

    def test_climbing_above_the_drive_stays_at_the_drive(self):
        # ".." never climbs above the drive, so the climb ends at D:\ and the account's root is
        # reached again only by naming it.
        c = self.login()
        self.assertEqual(c.cmd("CWD ../../../../ftp/pub"), b"250- Welcome to pub, alice.\r\n" + current(b"/pub"))

    def test_a_directory_that_vanishes_under_the_session(self):
        c = self.login()
        self.assertEqual(c.cmd("CWD pub/deeper"), current(b"/pub/deeper"))
        os.rmdir(self.host("ftp/pub/deeper"))
        self.assertReplies(c, [
            ("PWD", pwd(b"/pub/deeper")),
            ("CWD .", DENIED),
            ("MKD inside", DENIED),
            ("CDUP", b"250- Welcome to pub, alice.\r\n" + current(b"/pub")),
        ])


class DriveView(FileCommandTestCase):
    """A root that is no mapping: the client sees drive paths ("/D/ftp")."""

    def accounts(self):
        return [user("alice", [dict(path="D:\\ftp", root=1, home=1, recursive=1, list=1, read=1)])]

    def test_drive_paths_reach_only_what_the_list_covers(self):
        c = self.login()
        self.assertReplies(c, [
            ("PWD", pwd(b"/D/ftp")),
            ("CWD pub", current(b"/D/ftp/pub")),
            ("CWD /D/ftp/sub", current(b"/D/ftp/sub")),
            ("CWD \\d\\ftp", current(b"/d/ftp")),  # the client's spelling is kept
            ("CDUP", DENIED),
            ("CWD /D", DENIED),
            ("CWD /D/secret", DENIED),
            ("CWD /C/etc", DENIED),
            ("CWD /C", DENIED),
            ("CWD d:/secret", DENIED),
            ("CWD /D/ftp/../secret", DENIED),
            ("CWD /E/ftp", DENIED),
            ("PWD", pwd(b"/d/ftp")),
        ])


if __name__ == "__main__":
    unittest.main()
