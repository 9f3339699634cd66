"""The free-space minimum for uploads, at its exact boundary, on a small tmpfs of our own so that
nothing else changes the free space between the measurement and the upload."""
import os
import subprocess
import unittest

from test_transfer_commands import TransferTestCase


def free_kbytes(folder):
    st = os.statvfs(folder)
    return st.f_bavail * st.f_frsize // 1024


class MinimumFreeSpace(TransferTestCase):
    minimum_offset = 0  # the setting is the free space plus this

    @property
    def options(self):
        return {"Minumum Free Diskspace to allow Upload": free_kbytes(self.drive) + self.minimum_offset}

    def prepare_drive(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", self.drive], capture_output=True)
        if done.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs here: {done.stderr!r}")
        self.addCleanup(subprocess.run, ["umount", "-l", self.drive], capture_output=True)


class ExactlyTheMinimum(MinimumFreeSpace):
    def test_free_space_equal_to_the_minimum_allows_the_upload(self):
        client = self.login()
        _, done = self.upload(client, "STOR /pub/empty.bin", b"")
        self.assertTrue(done.startswith(b"226 "), done)
        self.assertTrue(os.path.exists(self.host("ftp/pub/empty.bin")))


class OneKbyteShort(MinimumFreeSpace):
    minimum_offset = 1

    def test_one_kbyte_less_refuses_it_and_names_the_free_space(self):
        free = free_kbytes(self.drive)
        client = self.login()
        self.assertEqual(client.cmd("STOR /pub/empty.bin"),
                         f"552 Low on free diskspace ({free} Kb available). Upload denied.\r\n".encode())
        self.assertFalse(os.path.exists(self.host("ftp/pub/empty.bin")))
        self.assertLogged("Upload rejected due to low free diskspace")


if __name__ == "__main__":
    unittest.main()
