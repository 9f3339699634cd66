"""Real FTP clients against the real daemon: byte-exact round trips with ftplib, curl, lftp and wget,
passive and active, with resume and append, over a 3 MiB file of every byte value and an empty file."""
import ftplib
import io
import os
import shutil
import subprocess
import unittest

from filecmds_support import PASSWORD, FileCommandTestCase

PATTERN = bytes(range(256)) * (3 * 4096)  # 3 MiB, every byte value, CR and LF included
TIMEOUT = 60


class RealClients(FileCommandTestCase):
    def make_tree(self):
        self.put("ftp/pub/pattern.bin", PATTERN)
        self.put("ftp/pub/empty.bin", b"")
        self.put("ftp/tree/a.txt", b"alpha\r\n")
        self.put("ftp/tree/deep/b.bin", PATTERN[:70000])
        self.put("ftp/tree/deep/empty", b"")

    def url(self, path=""):
        return f"ftp://alice:{PASSWORD}@127.0.0.1:{self.server.port}/{path}"

    def run_client(self, *argv):
        done = subprocess.run(argv, capture_output=True, timeout=TIMEOUT, cwd=self.work)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        return done.stdout

    def read_host(self, relative):
        with open(self.host(relative), "rb") as f:
            return f.read()

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.drive, "client")
        os.makedirs(self.work)

    def test_ftplib_retr_stor_nlst_dir_rest(self):
        with ftplib.FTP() as ftp:
            ftp.connect("127.0.0.1", self.server.port, timeout=TIMEOUT)
            ftp.login("alice", PASSWORD)
            for passive in (True, False):
                with self.subTest(passive=passive):
                    ftp.set_pasv(passive)
                    out = io.BytesIO()
                    ftp.retrbinary("RETR /pub/pattern.bin", out.write)
                    self.assertEqual(out.getvalue(), PATTERN)
                    out = io.BytesIO()
                    ftp.retrbinary("RETR /pub/pattern.bin", out.write, rest=1000)
                    self.assertEqual(out.getvalue(), PATTERN[1000:])
                    ftp.storbinary("STOR /pub/up.bin", io.BytesIO(PATTERN))
                    self.assertEqual(self.read_host("ftp/pub/up.bin"), PATTERN)
                    ftp.storbinary("STOR /pub/up-empty.bin", io.BytesIO(b""))
                    self.assertEqual(self.read_host("ftp/pub/up-empty.bin"), b"")
                    out = io.BytesIO()
                    ftp.retrbinary("RETR /pub/empty.bin", out.write)
                    self.assertEqual(out.getvalue(), b"")
            self.assertEqual(sorted(ftp.nlst("/pub")), ["empty.bin", "pattern.bin", "readme.txt", "up-empty.bin", "up.bin"])
            lines = []
            ftp.dir("/pub", lines.append)
            self.assertEqual(lines[0], "total 123")
            self.assertTrue(any(" 3145728 " in line and line.endswith(" pattern.bin") for line in lines), lines)

    def test_curl_download_passive_and_active_upload_list_resume_append(self):
        self.run_client("curl", "-sS", "-o", "passive.bin", self.url("pub/pattern.bin"))
        self.run_client("curl", "-sS", "-P", "127.0.0.1", "-o", "active.bin", self.url("pub/pattern.bin"))
        self.run_client("curl", "-sS", "-o", "empty.bin", self.url("pub/empty.bin"))
        for name in ("passive.bin", "active.bin"):
            with open(os.path.join(self.work, name), "rb") as f:
                self.assertEqual(f.read(), PATTERN)
        self.assertEqual(os.path.getsize(os.path.join(self.work, "empty.bin")), 0)

        with open(os.path.join(self.work, "local.bin"), "wb") as f:
            f.write(PATTERN)
        self.run_client("curl", "-sS", "-T", "local.bin", self.url("pub/curl-up.bin"))
        self.assertEqual(self.read_host("ftp/pub/curl-up.bin"), PATTERN)

        listing = self.run_client("curl", "-sS", self.url("pub/"))
        self.assertIn(b"curl-up.bin", listing)
        self.assertIn(b"total 123", listing)
        names = self.run_client("curl", "-sS", "-l", self.url("pub/"))
        self.assertEqual(sorted(names.split()), [b"curl-up.bin", b"empty.bin", b"pattern.bin", b"readme.txt"])

        with open(os.path.join(self.work, "partial.bin"), "wb") as f:
            f.write(PATTERN[:1234567])
        self.run_client("curl", "-sS", "-C", "-", "-o", "partial.bin", self.url("pub/pattern.bin"))
        with open(os.path.join(self.work, "partial.bin"), "rb") as f:
            self.assertEqual(f.read(), PATTERN)

        with open(os.path.join(self.work, "tail.bin"), "wb") as f:
            f.write(b"appended tail")
        self.run_client("curl", "-sS", "--append", "-T", "tail.bin", self.url("pub/curl-up.bin"))
        self.assertEqual(self.read_host("ftp/pub/curl-up.bin"), PATTERN + b"appended tail")

    def test_lftp_mirror_down_and_up(self):
        script = (f"set ftp:passive-mode on; set net:max-retries 1; set net:timeout 20; "
                  f"open -u alice,{PASSWORD} -p {self.server.port} 127.0.0.1; "
                  f"mirror /tree down; mirror -R down /back; bye")
        self.run_client("lftp", "-c", script)
        for relative in ("a.txt", "deep/b.bin", "deep/empty"):
            with open(os.path.join(self.work, "down", relative), "rb") as f:
                self.assertEqual(f.read(), self.read_host("ftp/tree/" + relative), relative)
            self.assertEqual(self.read_host("ftp/back/" + relative), self.read_host("ftp/tree/" + relative))

    def test_wget_download(self):
        self.run_client("wget", "-q", "-O", "wget.bin", self.url("pub/pattern.bin"))
        with open(os.path.join(self.work, "wget.bin"), "rb") as f:
            self.assertEqual(f.read(), PATTERN)


if __name__ == "__main__":
    unittest.main()
