"""A folder of 50,000 entries: names in any letter case, missing names, and every change a client or
the operator makes to the folder answer at once as on a small folder (the server keeps an index of
a large folder's names and must drop it on any change)."""
import os
import time
import unittest

from filecmds_support import ALL_PERMS, FileCommandTestCase, root_entry, user

ENTRIES = 50000
DENIED = b"550 Permission denied.\r\n"


def size_reply(n):
    return f"213 {n}\r\n".encode()


class LargeFolder(FileCommandTestCase):
    def accounts(self):
        return [user("alice", [root_entry(**ALL_PERMS)])]

    def make_tree(self):
        big = self.host("ftp/big")
        os.makedirs(big)
        for i in range(ENTRIES):
            os.close(os.open(os.path.join(big, f"f{i:05d}.dat"), os.O_WRONLY | os.O_CREAT, 0o644))
        self.put("ftp/big/Mixed.TXT", b"12345")
        # The index is kept only for a folder whose last change is not in the clock's current tick.
        time.sleep(0.2)

    def test_names_and_changes_in_a_large_folder(self):
        c = self.login()
        self.assertReplies(c, [
            ("SIZE big/missing.dat", DENIED),
            ("SIZE big/MISSING.DAT", DENIED),
            ("SIZE big/mixed.txt", size_reply(5)),
            ("SIZE big/F04242.DAT", size_reply(0)),
        ])
        # A new file, then a client's rename and delete in the folder.
        self.put("ftp/big/NewFile.TXT", b"abc")
        self.assertReplies(c, [
            ("SIZE big/newfile.txt", size_reply(3)),
            ("RNFR big/NEWFILE.TXT", b"350 Requested file action pending further information.\r\n"),
            ("RNTO big/Renamed.txt", b"250 Requested file action okay, completed.\r\n"),
            ("SIZE big/newfile.txt", DENIED),
            ("SIZE big/RENAMED.TXT", size_reply(3)),
            ("DELE big/renamed.TXT", b'250 "/big/Renamed.txt" deleted.\r\n'),
            ("SIZE big/renamed.txt", DENIED),
        ])
        self.assertFalse(os.path.exists(self.host("ftp/big/Renamed.txt")))
        # The operator's changes beside the server show at the next command too.
        os.rename(self.host("ftp/big/f00007.dat"), self.host("ftp/big/Seven.dat"))
        self.assertReplies(c, [("SIZE big/f00007.dat", DENIED), ("SIZE big/SEVEN.DAT", size_reply(0))])
        self.put("ftp/big/seven.DAT", b"77")
        self.assertEqual(c.cmd("SIZE big/SEVEN.dat"), size_reply(0), "'S' sorts before 's'")
        os.remove(self.host("ftp/big/Seven.dat"))
        self.assertEqual(c.cmd("SIZE big/SEVEN.dat"), size_reply(2))


if __name__ == "__main__":
    unittest.main()
