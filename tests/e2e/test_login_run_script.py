"""The folder that the README's run command prepares (scripts/prepare-folder.sh): on the first run a
demo tree, anonymous read-only access and the account "demo" that logs in at once, also with curl;
later runs keep what the operator changed."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from login_support import LOGGED_IN, LoginClient, zarnctl
from zarn_harness import ZARNCTL, Server, free_port

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "prepare-folder.sh")


class PreparedServer(Server):
    """The harness's daemon, in a folder that the script prepared."""

    def __init__(self, directory, port):
        self.dir, self.port, self.proc = directory, port, None


class PreparedFolder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zarn-run-")
        self.port = free_port()
        self.server = None
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        if self.server:
            self.server.cleanup()
        shutil.rmtree(self.dir, ignore_errors=True)

    def prepare(self):
        r = subprocess.run([SCRIPT, self.dir, str(self.port), ZARNCTL], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def start(self):
        self.server = PreparedServer(self.dir, self.port).start()

    def stop(self):
        code = self.server.stop()
        for stream in (self.server.proc.stdout, self.server.proc.stderr):
            stream.close()
        self.server = None
        return code

    def connect(self):
        client = LoginClient(self.port)
        self.clients.append(client)
        return client

    def curl(self, *args, code=0):
        r = subprocess.run(["curl", "-sS", *args], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, code, r.stderr)
        return r

    def test_first_run_serves_the_demo_at_once_and_later_runs_keep_changes(self):
        out = self.prepare()
        password = re.search(r"curl ftp://demo:(\w+)@127\.0\.0\.1:%d/pub/" % self.port, out).group(1)
        self.assertEqual(len(password), 12)
        for name in ("readme.txt", "hello.txt", "docs/about.txt", "random-64k.bin"):
            self.assertTrue(os.path.isfile(os.path.join(self.dir, "ftp", "pub", name)), name)
        self.assertTrue(os.path.isdir(os.path.join(self.dir, "ftp", "upload")))

        self.start()
        self.assertEqual(self.connect().login("demo", password),
                         b"230- Welcome, demo. /pub holds the public files, /upload takes yours.\r\n"
                         + LOGGED_IN)
        for name in ("anonymous", "ftp"):
            self.assertEqual(self.connect().login(name, "someone@example.org"),
                             b"230- Public files: read-only for everyone.\r\n" + LOGGED_IN)
        demo = f"ftp://demo:{password}@127.0.0.1:{self.port}/"
        anonymous = f"ftp://127.0.0.1:{self.port}/"
        login = self.curl("-v", "-I", demo)
        self.assertIn("< 230 User logged in, proceed.", login.stderr)
        self.assertIn("readme.txt", self.curl(demo + "pub/").stdout)
        self.assertIn("Welcome to the Zarn FTP Daemon demo.", self.curl(anonymous + "readme.txt").stdout)
        upload = os.path.join(self.dir, "mine.txt")
        with open(upload, "w") as f:
            f.write("mine\n")
        self.curl("-T", upload, demo + "upload/")
        self.assertTrue(os.path.isfile(os.path.join(self.dir, "ftp", "upload", "mine.txt")))
        self.curl("-T", upload, anonymous, code=25)  # anonymous is read-only: 550
        self.assertEqual(self.stop(), 0)

        # The operator changes the ini and an account; the next run keeps both.
        ini = os.path.join(self.dir, "VezOvazor.ini")
        with open(ini, newline="") as f:
            text = f.read()
        text = re.sub(r"Server Name=[^\r\n]*\r\n", "", text)
        with open(ini, "w", newline="") as f:
            f.write(text.replace("[Options Tab]\r\n", "[Options Tab]\r\nServer Name=Changed by the operator\r\n"))
        r = zarnctl(self.dir, "accounts", "import", "-",
                    stdin=json.dumps({"accounts": [{"kind": "User", "name": "demo", "password": "changed"}]}))
        self.assertEqual(r.returncode, 0, r.stderr)
        os.remove(os.path.join(self.dir, "ftp", "pub", "hello.txt"))
        again = self.prepare()
        self.assertNotIn("Created", again)
        self.assertIn(f"ftp://demo:{password}@127.0.0.1:{self.port}/", again)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "ftp", "pub", "hello.txt")))
        self.start()
        client = self.connect()
        self.assertIn(b"Changed by the operator", client.greeting)
        self.assertTrue(client.login("demo", "changed").endswith(LOGGED_IN))


if __name__ == "__main__":
    unittest.main()
