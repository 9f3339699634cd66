"""An account whose root is the machine itself ("\\") sees the drive list at "/", in both path
styles, and can enter a drive from it."""
import ftplib
import shutil
import tempfile
import unittest

from filecmds_support import DEFAULT_SET, PASSWORD, user
from zarn_harness import Server

DRIVE_LINE = "drwxrwxrwx  1 ftp      ftp             0 Jan  1  1990 {}"


class DriveList(unittest.TestCase):
    def listing_and_drive(self, visual_type, drive_name):
        folder = tempfile.mkdtemp(prefix="zarn-drive-")
        self.addCleanup(shutil.rmtree, folder, True)
        with Server({"Drives": {"D": folder}, "Options Tab": {"Visual File System Type": visual_type}}) as server:
            server.import_accounts([DEFAULT_SET, user("root", [dict(path="\\", root=1, home=1, recursive=1,
                                                                    list=1, read=1)])])
            server.start()
            ftp = ftplib.FTP()
            ftp.connect("127.0.0.1", server.port, timeout=10)
            ftp.login("root", PASSWORD)
            root = ftp.pwd()
            lines = []
            ftp.retrlines("LIST", lines.append)
            names = ftp.nlst()
            ftp.cwd(drive_name)
            inside = ftp.pwd()
            ftp.quit()
            return root, lines, names, inside

    def test_unix_style_names_drives_by_letter(self):
        root, lines, names, inside = self.listing_and_drive(0, "D")
        self.assertEqual(root, "/")
        self.assertEqual(lines, ["total 123", DRIVE_LINE.format("C"), DRIVE_LINE.format("D")])
        self.assertEqual(names, ["C", "D"])
        self.assertEqual(inside, "/D")

    def test_dos_style_names_drives_with_colon_and_backslash(self):
        root, lines, names, inside = self.listing_and_drive(1, "D:")
        self.assertEqual(root, "\\")
        self.assertEqual(lines, ["total 123", DRIVE_LINE.format("C:\\"), DRIVE_LINE.format("D:\\")])
        self.assertEqual(names, ["C:\\", "D:\\"])
        self.assertEqual(inside, "D:\\")


if __name__ == "__main__":
    unittest.main()
