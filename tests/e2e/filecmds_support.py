"""Fixture of the file-command tests: drive D: is a temporary folder holding an FTP tree (ftp/) and
a folder beside it that no account covers (secret/); accounts are imported with the real zarnctl;
raw control connections log in and read whole replies."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from zarn_harness import ZARNCTL, CtrlClient, Server

PASSWORD = "pw4files"
ALL_PERMS = dict(read=1, write=1, delete=1, create=1, remove=1, list=1, execute=1)


def root_entry(**perms):
    """The account's root and home: D:\\ftp shown as "/", covering everything below."""
    return dict(path="D:\\ftp", root=1, home=1, mapping=1, recursive=1, **perms)


def user(name, paths, **fields):
    return dict(kind="User", name=name, password=PASSWORD, password_type=0, **{"class": "User"},
                paths=paths, **fields)


# Without this the built-in default set covers the whole host ("\" recursive): every test account
# then reaches only what its own list covers.
DEFAULT_SET = dict(kind="Default", name="System", paths=[
    dict(path=" [default permissions]", read=0, write=0, delete=0, create=0, remove=0, list=0, execute=0)])


class FileCommandTestCase(unittest.TestCase):
    """One daemon per test over a fresh tree; subclasses add accounts, files and options."""
    options = {}

    def accounts(self):
        return [user("alice", [root_entry(**ALL_PERMS)])]

    def make_tree(self):
        """Files beyond the common ones."""

    def prepare_drive(self):
        """Runs on the empty drive folder before the tree is made (a mount, say)."""

    def ini_sections(self):
        """The ini sections beyond the harness's own: D: is the test's drive folder."""
        return {"Drives": {"D": self.drive}, "Options Tab": dict(self.options)}

    def setUp(self):
        self.drive = tempfile.mkdtemp(prefix="zarn-fsc-drive-")
        self.addCleanup(shutil.rmtree, self.drive, True)
        self.prepare_drive()
        for folder in ("ftp/pub", "ftp/sub", "secret"):
            os.makedirs(self.host(folder))
        self.put("ftp/pub/readme.txt", b"hello, world\n")
        self.put("secret/secret.txt", b"top secret\n")
        self.make_tree()
        self.server = Server(self.ini_sections())
        self.addCleanup(self.server.cleanup)
        with open(self.server.path("accounts.json"), "w") as f:
            json.dump({"accounts": [DEFAULT_SET] + self.accounts()}, f)
        r = subprocess.run([ZARNCTL, "--dir", self.server.dir, "accounts", "import",
                            self.server.path("accounts.json")], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.server.start()
        self.clients = []
        self.addCleanup(self.close_clients)

    def close_clients(self):
        for client in self.clients:
            client.close()

    def host(self, relative):
        return os.path.join(self.drive, relative)

    def put(self, relative, data=b"", mtime=None):
        path = self.host(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if mtime is not None:
            os.utime(path, (mtime, mtime))

    def login(self, name="alice"):
        client = CtrlClient(self.server.port)
        self.clients.append(client)
        client.reply()
        self.assertTrue(client.cmd(f"USER {name}").startswith(b"331 "))
        reply = client.cmd(f"PASS {PASSWORD}")
        self.assertTrue(reply.endswith(b"230 User logged in, proceed.\r\n"), reply)
        return client

    def assertLogged(self, text):
        """A session line "... cntr TEXT" reached the log."""
        self.assertTrue(self.server.wait_log("cntr " + text), f"not in the log: {text!r}")

    def assertReplies(self, client, cases):
        """cases: (command, exact reply) pairs, sent in order on one connection."""
        for command, expected in cases:
            with self.subTest(command=command):
                self.assertEqual(client.cmd(command), expected)
