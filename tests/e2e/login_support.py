"""What the login tests share: accounts made with `zarnctl accounts import` before the daemon starts,
a control client that can take another loopback source address, and the export after the stop."""
import json
import os
import socket
import subprocess
import unittest

from zarn_harness import ZARNCTL, CtrlClient, Server

GREETING_END = b"220 Please enter your user name.\r\n"
NEED_PASSWORD = b"331 User name okay, Need password.\r\n"
NEED_EMAIL = b"331 User name okay. Give your full Email address as password.\r\n"
PASSWORD_CLOSED = b"421 Password not accepted. Closing control connection.\r\n"
WRONG_PASSWORD = b"530 Password not accepted.\r\n"
LOGGED_IN = b"230 User logged in, proceed.\r\n"
# The four greeting levels (default set, class, group, user) each add a line, empty or not.
ANON_DENIED = b"421- Anonymous access not allowed.\r\n421 Control connection closed.\r\n"


def win(host_path):
    """The Windows form of a host path on the default drive table (C: is the host's root)."""
    return "C:" + host_path.replace("/", "\\")


def zarnctl(directory, *args, stdin=None):
    return subprocess.run([ZARNCTL, "--dir", directory, *args], input=stdin, capture_output=True, text=True,
                          timeout=60)


class LoginClient(CtrlClient):
    """A control connection, optionally from another loopback address (127.0.0.2, ...)."""

    def __init__(self, port, source="127.0.0.1", timeout=10):
        self.sock = socket.socket()
        self.sock.settimeout(timeout)
        self.sock.bind((source, 0))
        self.sock.connect(("127.0.0.1", port))
        self.buf = b""
        self.greeting = self.reply()

    def login(self, name, password=None):
        """USER and, when asked for, PASS; returns the last reply."""
        reply = self.command(b"USER " + name.encode() + b"\r\n")
        if password is None or not reply.startswith(b"331"):
            return reply
        return self.command(b"PASS " + password.encode() + b"\r\n")

    def is_closed(self):
        """True when the server has closed the connection (after reading what is left)."""
        try:
            self.closed_after()
            return True
        except OSError:
            return False


class LoginTestCase(unittest.TestCase):
    """One installation folder per test: `accounts` are imported and `files` written before the
    daemon starts; the folder "ftp" (with "pub" and "in") is the usual root."""
    sections = None
    nofile = None  # the daemon's descriptor limit, when a test needs a low one

    def setUp(self):
        self.server = Server(self.sections)
        self.clients = []
        for sub in ("ftp/pub", "ftp/in"):
            os.makedirs(self.server.path(*sub.split("/")))
        self.ftp = win(self.server.path("ftp"))
        self.prepare()
        self.server.start(nofile=self.nofile)

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.server.cleanup()

    def prepare(self):
        """Import accounts and write files before the start."""

    def root(self, path=None, **permissions):
        """A mapped root entry, also the home directory, readable and listable by default."""
        entry = {"path": path or self.ftp, "root": 1, "home": 1, "mapping": 1, "recursive": 1, "read": 1, "list": 1}
        entry.update(permissions)
        return entry

    def import_accounts(self, records):
        r = zarnctl(self.server.dir, "accounts", "import", "-", stdin=json.dumps({"accounts": records}))
        self.assertEqual(r.returncode, 0, r.stderr)

    def export_accounts(self):
        r = zarnctl(self.server.dir, "accounts", "export")
        self.assertEqual(r.returncode, 0, r.stderr)
        return {(a["kind"], a["name"]): a for a in json.loads(r.stdout)["accounts"]}

    def write(self, name, data):
        with open(self.server.path(*name.split("/")), "wb") as f:
            f.write(data)

    def connect(self, source="127.0.0.1"):
        client = LoginClient(self.server.port, source)
        self.clients.append(client)
        return client

    def assertLogged(self, needle):
        self.assertTrue(self.server.wait_log(needle), f"not in the log: {needle!r}")
