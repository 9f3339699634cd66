"""A folder that an entry grants is renamed or removed only with the rights of the folder above it: an
upload folder's own rights never let its user move it into the read-only root (which would break it
for every account that uploads there) or remove it."""
import os
import unittest

from filecmds_support import ALL_PERMS, FileCommandTestCase, root_entry, user

DENIED = b"550 Permission denied.\r\n"
PENDING = b"350 Requested file action pending further information.\r\n"
RENAMED = b"250 Requested file action okay, completed.\r\n"
READ_ONLY = dict(read=1, list=1, write=0, delete=0, create=0, remove=0, execute=0)


class GrantedFolders(FileCommandTestCase):
    def make_tree(self):
        os.makedirs(self.host("ftp/upload"))

    def accounts(self):
        upload = dict(path="D:\\ftp\\upload", recursive=1, **ALL_PERMS)
        return [user("uploader", [root_entry(**READ_ONLY), upload]),
                user("owner", [root_entry(**ALL_PERMS), upload])]

    def test_the_granted_folder_is_not_moved_into_the_read_only_root(self):
        client = self.login("uploader")
        self.assertEqual(client.cmd("RNFR /upload"), DENIED)
        # A refused RNFR leaves nothing to rename.
        self.assertEqual(client.cmd("RNTO /upload/x"), b"450 File system error. Requested file action aborted.\r\n")
        self.assertEqual(client.cmd("RMD /upload"), DENIED)
        self.assertTrue(os.path.isdir(self.host("ftp/upload")))
        self.assertFalse(os.path.exists(self.host("ftp/x")))

    def test_folders_inside_the_granted_folder_keep_its_rights(self):
        client = self.login("uploader")
        self.assertReplies(client, [
            ("MKD /upload/inner", b'257 "/upload/inner" created.\r\n'),
            ("RNFR /upload/inner", PENDING), ("RNTO /upload/moved", RENAMED),
            ("RMD /upload/moved", b'250 "/upload/moved" deleted.\r\n'),
        ])

    def test_the_rights_of_the_folder_above_allow_it(self):
        client = self.login("owner")
        self.assertReplies(client, [("RNFR /upload", PENDING), ("RNTO /upload/renamed", RENAMED)])
        self.assertTrue(os.path.isdir(self.host("ftp/renamed")))


if __name__ == "__main__":
    unittest.main()
