"""A local user swaps a folder of the account with a symbolic link to a folder outside it, over and
over (renameat2 RENAME_EXCHANGE), while a client downloads from and uploads into that folder: no
byte outside the account may ever be read or written, whichever state each check and open sees."""
import ctypes
import ftplib
import io
import multiprocessing
import os
import time
import unittest

from filecmds_support import ALL_PERMS, PASSWORD, FileCommandTestCase, root_entry, user

# Each operation is hammered this long; the daemon serves a few hundred requests in that time.
SECONDS_PER_OPERATION = 3
SECRET = b"SECRET-outside-the-account\n"
PUBLIC = b"public inside the account\n"
RENAMEAT2 = {"x86_64": 316, "aarch64": 276}.get(os.uname().machine)
RENAME_EXCHANGE = 2
AT_FDCWD = -100


def swap_until_stopped(first, second, stop):
    """Exchanges the two names until told to stop, and for at most a minute in any case."""
    libc = ctypes.CDLL(None, use_errno=True)
    args = (ctypes.c_long(RENAMEAT2), ctypes.c_long(AT_FDCWD), ctypes.c_char_p(first),
            ctypes.c_long(AT_FDCWD), ctypes.c_char_p(second), ctypes.c_long(RENAME_EXCHANGE))
    deadline = time.monotonic() + 60
    while not stop.is_set() and time.monotonic() < deadline:
        for _ in range(200):
            if libc.syscall(*args) != 0:
                os._exit(1)


@unittest.skipIf(RENAMEAT2 is None, "renameat2 number unknown for this machine")
class SwappedFolder(FileCommandTestCase):
    def accounts(self):
        return [user("alice", [root_entry(**ALL_PERMS)])]

    def make_tree(self):
        self.put("ftp/box/file.txt", PUBLIC)
        self.put("outside/file.txt", SECRET)
        os.symlink(self.host("outside"), self.host("parked-link"))

    def swapping(self):
        """Starts the swapper; the returned function stops it and puts the real folder back."""
        stop = multiprocessing.get_context("fork").Event()
        swapper = multiprocessing.get_context("fork").Process(
            target=swap_until_stopped,
            args=(os.fsencode(self.host("ftp/box")), os.fsencode(self.host("parked-link")), stop))
        swapper.start()

        def finish():
            stop.set()
            swapper.join(30)
            self.assertEqual(swapper.exitcode, 0, "the swap loop failed")
            if os.path.islink(self.host("ftp/box")):
                os.rename(self.host("ftp/box"), self.host("swap-tmp"))
                os.rename(self.host("parked-link"), self.host("ftp/box"))
                os.rename(self.host("swap-tmp"), self.host("parked-link"))
        return finish

    def client(self):
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.server.port, timeout=10)
        self.addCleanup(ftp.close)
        ftp.login("alice", PASSWORD)
        ftp.voidcmd("TYPE I")
        return ftp

    def outside_untouched(self):
        created = sorted(set(os.listdir(self.host("outside"))) - {"file.txt"})
        self.assertEqual(created, [], f"{len(created)} uploads landed outside")
        with open(self.host("outside/file.txt"), "rb") as f:
            self.assertEqual(f.read(), SECRET)

    def test_downloads_never_read_through_the_swapped_link(self):
        ftp = self.client()
        finish = self.swapping()
        served = refused = escapes = 0
        try:
            deadline = time.monotonic() + SECONDS_PER_OPERATION
            while time.monotonic() < deadline:
                chunks = []
                try:
                    ftp.retrbinary("RETR box/file.txt", chunks.append)
                except (ftplib.error_perm, ftplib.error_temp):
                    refused += 1
                    continue
                data = b"".join(chunks)
                if data == PUBLIC:
                    served += 1
                else:
                    escapes += 1
        finally:
            finish()
        self.assertEqual(escapes, 0, f"{escapes} downloads read outside ({served} served, {refused} refused)")
        self.assertGreater(served + refused, 0)
        # With the real folder back in place the same download works.
        chunks = []
        ftp.retrbinary("RETR box/file.txt", chunks.append)
        self.assertEqual(b"".join(chunks), PUBLIC)

    def test_uploads_never_write_through_the_swapped_link(self):
        ftp = self.client()
        finish = self.swapping()
        tries = 0
        try:
            deadline = time.monotonic() + SECONDS_PER_OPERATION
            while time.monotonic() < deadline:
                tries += 1
                # A new name, and the name of the file outside: neither may be written there.
                name = f"box/up{tries}.txt" if tries % 2 else "box/file.txt"
                try:
                    ftp.storbinary(f"STOR {name}", io.BytesIO(b"uploaded\n"))
                except (ftplib.error_perm, ftplib.error_temp):
                    pass
        finally:
            finish()
        self.outside_untouched()
        self.assertGreater(tries, 0)
        ftp.storbinary("STOR box/after.txt", io.BytesIO(b"uploaded\n"))
        self.assertTrue(os.path.isfile(self.host("ftp/box/after.txt")))


if __name__ == "__main__":
    unittest.main()
