"""MKD/XMKD, RMD/XRMD, DELE and RNFR/RNTO against the real daemon: replies, log lines, the 127-tail,
failures after the path was accepted, and refusals that must leave the disk untouched."""
import os
import unittest

from filecmds_support import ALL_PERMS, FileCommandTestCase, root_entry, user

DENIED = b"550 Permission denied.\r\n"
NOT_A_NAME = b"550 Permission denied. 'To' must be a filename, not a path.\r\n"
RENAMED = b"250 Requested file action okay, completed.\r\n"
PENDING = b"350 Requested file action pending further information.\r\n"
RENAME_FAILED = b"450 File system error. Requested file action aborted.\r\n"


def tail(text):
    """The last 127 characters, as replies and log lines shorten paths."""
    return text if len(text) <= 127 else "*" + text[-128:]


class Changes(FileCommandTestCase):
    def accounts(self):
        reader = dict(read=1, list=1)
        writer = dict(read=1, list=1, delete=1, remove=1)
        return [
            user("alice", [root_entry(**ALL_PERMS)], unwanted_files="*.EXE"),
            user("reader", [root_entry(**reader)]),
            # May delete anywhere but write only in pub (not below it).
            user("writer", [root_entry(**writer), dict(path="D:\\ftp\\pub", write=1)]),
        ]

    def make_tree(self):
        self.put("ftp/pub/a.txt", b"a")
        self.put("ftp/pub/b.txt", b"bb")
        self.put("ftp/full/.Index.txt", b"index")
        self.put("ftp/full/keep.txt", b"keep")
        os.makedirs(self.host("ftp/empty"))
        os.symlink("../secret", self.host("ftp/escape"))

    def test_mkd_and_rmd_reply_and_log_with_client_and_real_paths(self):
        c = self.login()
        self.assertReplies(c, [
            ("MKD new", b'257 "/new" created.\r\n'),
            ("XMKD /sub/inner", b'257 "/sub/inner" created.\r\n'),
            ("MKD new", b'550 Failed to create directory."/new"\r\n'),
            ("RMD new", b'250 "/new" deleted.\r\n'),
            ("XRMD sub/inner", b'250 "/sub/inner" deleted.\r\n'),
        ])
        self.assertFalse(os.path.exists(self.host("ftp/new")))
        self.assertLogged('"D:\\ftp\\new" created.')
        self.assertLogged('"D:\\ftp\\sub\\inner" created.')
        self.assertLogged('Failed to create directory."D:\\ftp\\new"')
        self.assertLogged('"D:\\ftp\\new" deleted.')
        self.assertLogged('"D:\\ftp\\sub\\inner" deleted.')

    def test_long_paths_keep_their_last_127_characters(self):
        name = "head-" + "m" * 100 + "-tail" + "t" * 30
        c = self.login()
        self.assertEqual(c.cmd("MKD " + name), b'257 "%s" created.\r\n' % tail("/" + name).encode())
        self.assertLogged('"%s" created.' % tail("D:\\ftp\\" + name))
        self.assertEqual(c.cmd("MKD " + name), b'550 Failed to create directory."%s"\r\n' % tail("/" + name).encode())
        self.assertLogged('Failed to create directory."%s"' % tail("D:\\ftp\\" + name))
        self.put(f"ftp/{name}/f.txt")
        self.assertEqual(c.cmd(f"DELE {name}/f.txt"), b'250 "%s" deleted.\r\n' % tail(f"/{name}/f.txt").encode())
        self.assertLogged("File: '%s' is deleted due to valid DELE command." % tail(f"D:\\ftp\\{name}\\f.txt"))
        self.assertEqual(c.cmd("RMD " + name), b'250 "%s" deleted.\r\n' % tail("/" + name).encode())

    def test_rmd_of_a_full_directory_fails_and_keeps_its_index(self):
        c = self.login()
        self.assertEqual(c.cmd("RMD full"), b'550 Failed to remove directory."/full"\r\n')
        self.assertLogged('(145) Failed to remove directory."D:\\ftp\\full"')
        self.assertEqual(sorted(os.listdir(self.host("ftp/full"))), [".Index.txt", "keep.txt"])
        os.remove(self.host("ftp/full/keep.txt"))
        self.assertEqual(c.cmd("RMD full"), b'250 "/full" deleted.\r\n')
        self.assertFalse(os.path.exists(self.host("ftp/full")))

    def test_dele_removes_files_only(self):
        c = self.login()
        self.assertReplies(c, [
            ("DELE pub/a.txt", b'250 "/pub/a.txt" deleted.\r\n'),
            ("DELE pub/a.txt", DENIED),
            ("DELE empty", DENIED),
            ("RMD pub/b.txt", DENIED),
        ])
        self.assertLogged("File: 'D:\\ftp\\pub\\a.txt' is deleted due to valid DELE command.")
        self.assertFalse(os.path.exists(self.host("ftp/pub/a.txt")))
        self.assertTrue(os.path.exists(self.host("ftp/pub/b.txt")))
        self.assertTrue(os.path.isdir(self.host("ftp/empty")))

    def test_rename_of_files_and_directories(self):
        c = self.login()
        self.assertReplies(c, [
            ("RNFR pub/a.txt", PENDING), ("RNTO c.txt", RENAMED),
            ("RNFR empty", PENDING), ("RNTO emptied", RENAMED),
            # Only the permission check looks at sub: the file stays in pub.
            ("RNFR pub/b.txt", PENDING), ("RNTO sub/moved.txt", RENAMED),
        ])
        self.assertEqual(sorted(os.listdir(self.host("ftp/pub"))), ["c.txt", "moved.txt", "readme.txt"])
        self.assertTrue(os.path.isdir(self.host("ftp/emptied")))
        self.assertEqual(os.listdir(self.host("ftp/sub")), [])

    def test_rnto_refusals_and_failures(self):
        c = self.login()
        for target, reply in [("x\\y", NOT_A_NAME), ("c:x", NOT_A_NAME), ("..\\b.txt", NOT_A_NAME),
                              (":", NOT_A_NAME), ("../secret/x.txt", DENIED), ("escape/x.txt", DENIED),
                              ("/", DENIED), ("x.exe", DENIED), ("b.txt", RENAME_FAILED)]:
            with self.subTest(target=target):
                self.assertEqual(c.cmd("RNFR pub/a.txt"), PENDING)
                self.assertEqual(c.cmd("RNTO " + target), reply)
        self.assertTrue(self.server.wait_log("Upload of file 'x.exe' is rejected. It is banned!"))
        self.assertEqual(open(self.host("ftp/pub/a.txt"), "rb").read(), b"a")
        self.assertEqual(open(self.host("ftp/pub/b.txt"), "rb").read(), b"bb")
        self.assertEqual(os.listdir(self.host("secret")), ["secret.txt"])
        # The source vanished between RNFR and RNTO.
        self.assertEqual(c.cmd("RNFR pub/a.txt"), PENDING)
        os.remove(self.host("ftp/pub/a.txt"))
        self.assertEqual(c.cmd("RNTO z.txt"), RENAME_FAILED)
        self.assertFalse(os.path.exists(self.host("ftp/pub/z.txt")))

    def test_rnto_checks_write_in_the_directory_of_its_argument(self):
        c = self.login("writer")
        self.assertReplies(c, [
            ("RNFR pub/a.txt", PENDING), ("RNTO a2.txt", DENIED),
            ("RNFR pub/a.txt", PENDING), ("RNTO pub/a2.txt", RENAMED),
        ])
        self.assertTrue(os.path.exists(self.host("ftp/pub/a2.txt")))

    def test_an_account_without_the_permissions_changes_nothing(self):
        c = self.login("reader")
        for command in ("MKD new", "RMD empty", "DELE pub/a.txt", "RNFR pub/a.txt", "RNFR empty"):
            with self.subTest(command=command):
                self.assertEqual(c.cmd(command), DENIED)
        self.assertFalse(os.path.exists(self.host("ftp/new")))
        self.assertTrue(os.path.isdir(self.host("ftp/empty")))
        self.assertTrue(os.path.exists(self.host("ftp/pub/a.txt")))

    def test_nothing_outside_the_account_is_touched(self):
        c = self.login()
        for command in ("MKD ../secret/x", "MKD /../secret/x", "MKD escape/x", "MKD D:\\secret\\x",
                        "MKD ...", "MKD  .x", "MKD " + "z" * 259,
                        "RMD ../secret", "DELE ../secret/secret.txt", "DELE escape/secret.txt",
                        "DELE \\..\\secret\\secret.txt", "RNFR ../secret/secret.txt", "RNFR escape/secret.txt"):
            with self.subTest(command=command):
                self.assertEqual(c.cmd(command), DENIED)
        self.assertEqual(os.listdir(self.host("secret")), ["secret.txt"])
        self.assertTrue(os.path.islink(self.host("ftp/escape")))
        self.assertFalse(os.path.exists(self.host("ftp/...")))
        # RMD of the link removes the link itself; the folder it points to stays as it was.
        self.assertEqual(c.cmd("RMD escape"), b'250 "/escape" deleted.\r\n')
        self.assertFalse(os.path.lexists(self.host("ftp/escape")))
        self.assertEqual(os.listdir(self.host("secret")), ["secret.txt"])


if __name__ == "__main__":
    unittest.main()
