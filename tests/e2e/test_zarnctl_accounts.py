"""zarnctl accounts export/import against real installation folders."""
import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from zarn_harness import ZARNCTL

BUILT_INS = [("User", "anonymous"), ("Group", "ftp"), ("Class", "Guest"), ("Class", "Sysadmin"),
             ("Class", "User"), ("Class", "Visitor"), ("Default", "System")]


def zarnctl(*args, stdin=None, cwd=None):
    return subprocess.run([ZARNCTL, *args], input=stdin, capture_output=True, text=True, cwd=cwd, timeout=60)


class ZarnctlAccounts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zarnctl-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def export(self):
        r = zarnctl("--dir", self.dir, "accounts", "export")
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def test_help_names_the_commands_and_exit_codes(self):
        r = zarnctl("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("accounts import FILE|-", r.stdout)
        self.assertIn("3  a server is running", r.stdout)
        r = zarnctl("--dir", self.dir, "frobnicate")
        self.assertEqual(r.returncode, 2)
        self.assertIn("unknown command frobnicate", r.stderr)

    def test_new_database_exports_the_seven_built_ins_and_writes_nothing(self):
        records = json.loads(self.export())["accounts"]
        self.assertEqual([(r["kind"], r["name"]) for r in records], BUILT_INS)
        self.assertTrue(all(r["protected"] == 1 for r in records))
        system = records[-1]
        self.assertEqual(system["class"], "Visitor")
        self.assertEqual(system["login_permission"], 0)
        self.assertEqual([p["path"] for p in system["paths"]][:2], [" [default permissions]", "\\"])
        self.assertEqual(system["paths"][2]["deny"], 1)  # the installation folder itself
        anonymous = records[0]
        self.assertEqual((anonymous["login_permission"], anonymous["email_password"]), (1, 1))
        self.assertEqual([r["max_idle_minutes"] for r in records[2:]], [15, 120, 30, 5, 5])
        self.assertEqual(os.listdir(self.dir), [])

    def test_export_import_export_is_identical(self):
        first = self.export()
        data = json.loads(first)
        data["accounts"].insert(0, {"kind": "User", "name": "bob", "password": "pw", "class": "User",
                                    "paths": [{"path": "C:\\srv\\ftp", "root": 1, "recursive": 1, "read": 1}]})
        with open(self.path("in.json"), "w") as f:
            json.dump(data, f)
        r = zarnctl("--dir", self.dir, "accounts", "import", self.path("in.json"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(self.path("VezOvazor.dat")))
        second = self.export()
        out = os.path.join(self.dir, "out.json")
        r = zarnctl("--dir", self.dir, "accounts", "import", "-", stdin=second)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = zarnctl("--dir", self.dir, "accounts", "export", "out.json", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out) as f:
            self.assertEqual(f.read(), second)
        bob = next(r for r in json.loads(second)["accounts"] if r["name"] == "bob")
        self.assertEqual((bob["name"], bob["group"], bob["class"]), ("bob", "ftp", "User"))

    def test_refusals_leave_the_database_untouched(self):
        self.assertEqual(zarnctl("--dir", self.dir, "accounts", "import", "-",
                                 stdin='{"accounts": [{"kind": "User", "name": "bob", "password": "pw"}]}').returncode,
                         0)
        with open(self.path("VezOvazor.dat"), "rb") as f:
            before = f.read()
        cases = [
            ('{"accounts": [\n {"kind": "User" "name": "x"}]}', "syntax error at line 2, column"),
            ('{"accounts": [{"kind": "User", "name": "x", "colour": 1}]}', 'unknown key "colour"'),
            ('{"accounts": [{"kind": "User", "name": "x", "logins": "many"}]}', '"logins" must be a 32-bit integer'),
            ('{"accounts": [{"name": "x"}]}', 'missing "kind"'),
            ('{"accounts": [{"kind": "User"}]}', 'missing "name"'),
            # A number beyond a double's range is refused, never a crash.
            ('{"accounts": [{"kind": "User", "name": "x", "logins": 1e400}]}', "number overflow parsing '1e400'"),
            # A cut path would grant the parent folder "C:\\pub\\ppp...": refused, never cut.
            ('{"accounts": [{"kind": "User", "name": "x", "password_disabled": 1, "paths": [{"path": "C:\\\\pub\\\\' + "p" * 252
             + '\\\\private", "read": 1, "recursive": 1}]}]}', '"path" is longer than 259 characters'),
            ('{"accounts": [{"kind": "User", "name": "x"}]}',
             'accounts[0] (User x): the account requires a password and has none'),
            ('{"accounts": [{"kind": "User", "name": "bob", "password": ""}]}',
             'accounts[0] (User bob): the account requires a password and has none'),
            ('{"accounts": [{"kind": "User", "name": "x", "password": "pw", "password_type": 2}]}',
             '"password" must be a whole crypt hash'),
        ]
        for text, reason in cases:
            with self.subTest(reason=reason):
                r = zarnctl("--dir", self.dir, "accounts", "import", "-", stdin=text)
                self.assertEqual(r.returncode, 1)
                self.assertIn(reason, r.stderr)
                self.assertEqual(len(r.stderr.strip().splitlines()), 1)
                with open(self.path("VezOvazor.dat"), "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_foreign_database_is_refused_and_kept(self):
        with open(self.path("VezOvazor.dat"), "wb") as f:
            f.write(b"not an account database" * 10)
        for args in (("accounts", "export"), ("accounts", "import", "-")):
            r = zarnctl("--dir", self.dir, *args, stdin='{"accounts": []}')
            self.assertEqual(r.returncode, 4)
            self.assertIn("Unknown file format for user database", r.stderr)
        with open(self.path("VezOvazor.dat"), "rb") as f:
            self.assertEqual(f.read(), b"not an account database" * 10)

    def test_folder_whose_lock_is_held_is_refused(self):
        # The daemon holds ".lock" with an exclusive flock for its whole life; holding it here is
        # the same situation without depending on the daemon's start-up.
        with open(self.path(".lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            for args in (("accounts", "export"), ("accounts", "import", "-")):
                with self.subTest(args=args):
                    r = zarnctl("--dir", self.dir, *args, stdin='{"accounts": []}')
                    self.assertEqual(r.returncode, 3, r.stderr)
                    self.assertIn("(its .lock is held)", r.stderr)
        self.assertFalse(os.path.exists(self.path("VezOvazor.dat")))
        # Once the lock is free the same import goes through.
        r = zarnctl("--dir", self.dir, "accounts", "import", "-", stdin='{"accounts": []}')
        self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == "__main__":
    unittest.main()
