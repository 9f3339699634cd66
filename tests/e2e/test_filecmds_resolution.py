"""What a path names on disk decides what is allowed and what is acted on: permissions follow the
folder the disk really opens (not a folder that only shares its spelling), shortcut targets are
checked like client paths, and DELE, RNFR and RMD of a shortcut act on the shortcut itself."""
import os
import struct
import unittest

from filecmds_support import ALL_PERMS, FileCommandTestCase, root_entry, user

DENIED = b"550 Permission denied.\r\n"
PENDING = b"350 Requested file action pending further information.\r\n"
RENAMED = b"250 Requested file action okay, completed.\r\n"
LINK_CLASS_ID = bytes([0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46])


def shell_link(target):
    """A Windows shortcut file whose local base path is `target` (bytes)."""
    header = struct.pack("<I16sI", 0x4C, LINK_CLASS_ID, 0x2).ljust(0x4C, b"\0")  # HasLinkInfo
    base_offset = 28
    suffix_offset = base_offset + len(target) + 1
    info = struct.pack("<7I", suffix_offset + 1, 28, 1, 0, base_offset, 0, suffix_offset) + target + b"\0\0"
    return header + info


class CaseTwins(FileCommandTestCase):
    """data/Public is granted, data/PUBLIC beside it is not; the client's spelling must not matter."""

    def accounts(self):
        return [user("alice", [dict(path="D:\\data", root=1, home=1, mapping=1, recursive=1, list=1),
                               dict(path="D:\\data\\Public", recursive=1, read=1, list=1)])]

    def make_tree(self):
        self.put("data/Public/open.txt", b"open\n")
        self.put("data/PUBLIC/secret.txt", b"twin secret\n")
        self.put("data/PUBLIC/open.txt", b"twin open\n")

    def test_a_folder_that_differs_only_in_case_borrows_no_rights(self):
        c = self.login()
        for path in ("PUBLIC/secret.txt", "PUBLIC/open.txt", "public/secret.txt", "/PUBLIC/secret.txt"):
            for verb in ("SIZE", "MDTM"):
                with self.subTest(command=f"{verb} {path}"):
                    self.assertEqual(c.cmd(f"{verb} {path}"), DENIED)
        self.assertEqual(c.cmd("SIZE Public/open.txt"), b"213 5\r\n")
        # A spelling that is no name on disk takes the first entry equal to it ignoring case, in
        # byte order: "PUBLIC", which is not granted.
        self.assertEqual(c.cmd("SIZE pUBLIC/open.txt"), DENIED)
        self.assertEqual(c.cmd("CWD PUBLIC"), b'250 "/PUBLIC" is current directory.\r\n')
        self.assertEqual(c.cmd("SIZE open.txt"), DENIED)


class Shortcuts(FileCommandTestCase):
    """Links and shortcut files inside the account, pointing at files and folders inside it too."""

    def make_tree(self):
        self.put("ftp/pub/target.txt", b"target\n")
        self.put("ftp/pub/lnk-target.txt", b"lnk target\n")
        os.symlink("target.txt", self.host("ftp/pub/link.txt"))
        self.put("ftp/pub/short.lnk", shell_link(b"D:\\ftp\\pub\\lnk-target.txt"))
        os.makedirs(self.host("ftp/empty"))
        os.symlink("../empty", self.host("ftp/pub/folder-link"))

    def assertTargetsIntact(self):
        self.assertEqual(open(self.host("ftp/pub/target.txt"), "rb").read(), b"target\n")
        self.assertEqual(open(self.host("ftp/pub/lnk-target.txt"), "rb").read(), b"lnk target\n")
        self.assertTrue(os.path.isdir(self.host("ftp/empty")))

    def test_dele_removes_the_shortcut_not_its_target(self):
        c = self.login()
        self.assertEqual(c.cmd("SIZE pub/link.txt"), b"213 7\r\n")  # reading still goes to the target
        self.assertEqual(c.cmd("DELE pub/link.txt"), b'250 "/pub/link.txt" deleted.\r\n')
        self.assertEqual(c.cmd("DELE pub/short.lnk"), b'250 "/pub/short.lnk" deleted.\r\n')
        self.assertFalse(os.path.lexists(self.host("ftp/pub/link.txt")))
        self.assertFalse(os.path.lexists(self.host("ftp/pub/short.lnk")))
        self.assertTargetsIntact()

    def test_rmd_removes_a_folder_link_not_its_folder(self):
        c = self.login()
        self.assertEqual(c.cmd("RMD pub/folder-link"), b'250 "/pub/folder-link" deleted.\r\n')
        self.assertFalse(os.path.lexists(self.host("ftp/pub/folder-link")))
        self.assertTargetsIntact()

    def test_rename_moves_the_shortcut_not_its_target(self):
        c = self.login()
        self.assertReplies(c, [
            ("RNFR pub/link.txt", PENDING), ("RNTO renamed.txt", RENAMED),
            ("RNFR pub/short.lnk", PENDING), ("RNTO renamed.lnk", RENAMED),
            ("RNFR pub/folder-link", PENDING), ("RNTO renamed-folder", RENAMED),
        ])
        self.assertTrue(os.path.islink(self.host("ftp/pub/renamed.txt")))
        self.assertEqual(os.readlink(self.host("ftp/pub/renamed.txt")), "target.txt")
        self.assertEqual(os.readlink(self.host("ftp/pub/renamed-folder")), "../empty")
        self.assertTrue(os.path.isfile(self.host("ftp/pub/renamed.lnk")))
        self.assertFalse(os.path.lexists(self.host("ftp/pub/short.lnk")))
        self.assertTargetsIntact()


class ShortcutTargets(FileCommandTestCase):
    """A shortcut's target is refused like a client path that holds control bytes or names no
    drive: nothing behind it is served, and its text never reaches a reply or a log line."""

    def make_tree(self):
        self.put("ftp/in\x01side/f.txt", b"forged\n")
        self.put("ftp/pub/forged.lnk", shell_link(b"D:\\ftp\\in\x01side"))
        self.put("ftp/pub/nodrive.lnk", shell_link(b"Q:\\ftp"))
        os.symlink(self.host("ftp/in\x01side"), self.host("ftp/pub/forged-link"))

    def test_targets_with_control_bytes_or_no_drive_are_refused(self):
        c = self.login()
        for path in ("pub/forged.lnk/f.txt", "pub/forged-link/f.txt", "pub/nodrive.lnk/f.txt",
                     "pub/forged.lnk", "pub/forged-link"):
            with self.subTest(path=path):
                self.assertEqual(c.cmd(f"SIZE {path}"), DENIED)
        self.assertEqual(c.cmd("CWD pub/forged-link"), DENIED)
        self.assertEqual(c.cmd("SIZE pub/readme.txt"), b"213 13\r\n")
        self.server.stop()
        self.assertNotIn("\x01", self.server.log_text())


if __name__ == "__main__":
    unittest.main()
