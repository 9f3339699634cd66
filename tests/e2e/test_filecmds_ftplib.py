"""A real client walks the tree: Python's ftplib logs in, moves around, creates and removes
directories, renames and deletes a file, and asks for SIZE and MDTM."""
import ftplib
import os
import unittest

from filecmds_support import PASSWORD, FileCommandTestCase

STAMP = 1234567890  # 2009-02-13 23:31:30 UTC


class FtplibWalk(FileCommandTestCase):
    def make_tree(self):
        self.put("ftp/pub/report.txt", b"x" * 4321, mtime=STAMP)

    def test_walk(self):
        with ftplib.FTP() as ftp:
            ftp.connect("127.0.0.1", self.server.port, timeout=10)
            ftp.login("alice", PASSWORD)
            self.assertEqual(ftp.pwd(), "/")
            ftp.cwd("pub")
            self.assertEqual(ftp.pwd(), "/pub")
            self.assertEqual(ftp.mkd("drafts"), "/pub/drafts")
            ftp.cwd("drafts")
            self.assertEqual(ftp.pwd(), "/pub/drafts")
            ftp.cwd("..")
            self.assertEqual(ftp.rmd("drafts"), '250 "/pub/drafts" deleted.')
            self.assertEqual(ftp.size("report.txt"), 4321)
            self.assertEqual(ftp.sendcmd("MDTM report.txt"), "213 20090213233130")
            ftp.rename("report.txt", "final.txt")
            self.assertEqual(ftp.size("final.txt"), 4321)
            with self.assertRaises(ftplib.error_perm) as refused:
                ftp.size("report.txt")
            self.assertEqual(str(refused.exception), "550 Permission denied.")
            self.assertEqual(ftp.delete("final.txt"), '250 "/pub/final.txt" deleted.')
            with self.assertRaises(ftplib.error_perm):
                ftp.cwd("../../secret")
            self.assertEqual(ftp.pwd(), "/pub")
            ftp.sendcmd("TYPE I")
            self.assertEqual(ftp.sendcmd("SYST"), "215 UNIX Type: L8")
        self.assertEqual(sorted(os.listdir(self.host("ftp/pub"))), ["readme.txt"])


if __name__ == "__main__":
    unittest.main()
