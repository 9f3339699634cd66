"""Account saves killed at every step, by `zarnctl accounts import` and by the daemon's save at
shutdown, leave the old or the new accounts, never none; the files that hold accounts, settings
and logs are private to the server's user.

The kills come from strace: a first run lists the calls that touch the database files, then one
run per call kills the process (SIGKILL) just before that call. (The flush of the folder comes
after the rename that completes a save, so it is not among them.)"""
import collections
import json
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import time
import unittest

from zarn_harness import ZARNCTL, DAEMON, CtrlClient, Server

STRACE = shutil.which("strace")
DB_NAMES = ("VezOvazor.dat", "VezOvazor.dat.tmp", "VezOvazor.dat.bak")
# The calls that can change the database files. A kill before a call that only reads changes
# nothing, so those are left out to keep the runs few.
CHANGING_CALLS = {"openat", "write", "fchmod", "chmod", "fchmodat", "fsync", "close", "unlink", "unlinkat",
                  "link", "linkat", "rename", "renameat", "renameat2"}
# LeakSanitizer cannot run under a tracer: it would turn every clean exit into a failure.
TRACED_ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
KILLED = (-signal.SIGKILL, 128 + signal.SIGKILL)
RENAMES = {"rename", "renameat", "renameat2"}


def zarnctl(directory, *args, stdin=None):
    return subprocess.run([ZARNCTL, "--dir", directory, *args], input=stdin, capture_output=True, text=True,
                          timeout=60)


def strace(directory, step=None, trace_file=os.devnull):
    """strace's arguments: trace (or, with step = (call, n), kill before the n-th such call) only
    the calls on the database files."""
    args = [STRACE, "-f", "-qq", "-o", trace_file]
    for name in DB_NAMES:
        args += ["-P", os.path.join(directory, name)]
    if step:
        call, n = step
        args += ["-e", f"trace={call}", "-e", f"inject={call}:signal=KILL:when={n}"]
    return args


def steps(trace_file):
    """(call, n) for every call of the trace that can change a database file."""
    counts = collections.Counter()
    with open(trace_file) as f:
        for line in f:
            m = re.match(r"\d+\s+(\w+)\(", line)
            if m and m.group(1) in CHANGING_CALLS:
                counts[m.group(1)] += 1
    return [(call, n) for call, count in sorted(counts.items()) for n in range(1, count + 1)]


def accounts(directory):
    """The records the folder holds, by (kind, name); fails the test when they cannot be read."""
    r = zarnctl(directory, "accounts", "export")
    if r.returncode != 0:
        raise AssertionError(f"export failed ({r.returncode}): {r.stderr}")
    return {(a["kind"], a["name"]): a for a in json.loads(r.stdout)["accounts"]}


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


@unittest.skipUnless(STRACE, "strace is not installed (scripts/install-deps.sh installs it)")
class KilledSaves(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="zarn-kill-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def fresh_copy(self, base, name):
        folder = os.path.join(self.work, name)
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(base, folder)
        return folder

    def import_twice(self, folder, records):
        """Two imports, so that the folder holds a database and its backup."""
        for _ in range(2):
            r = zarnctl(folder, "accounts", "import", "-", stdin=json.dumps({"accounts": records}))
            self.assertEqual(r.returncode, 0, r.stderr)

    def test_import_killed_at_every_step_leaves_the_old_or_the_new_accounts(self):
        base = os.path.join(self.work, "base")
        os.mkdir(base)
        self.import_twice(base, [{"kind": "User", "name": "alice", "password": "pw", "memo": "old"}])
        new_json = os.path.join(self.work, "new.json")
        with open(new_json, "w") as f:
            json.dump({"accounts": [{"kind": "User", "name": "alice", "memo": "new"},
                                    {"kind": "User", "name": "bob", "password": "pw"}]}, f)

        def state(folder):
            records = accounts(folder)
            return records.get(("User", "alice"), {}).get("memo"), ("User", "bob") in records

        old, new = ("old", False), ("new", True)
        self.assertEqual(state(base), old)
        folder = self.fresh_copy(base, "listed")
        trace = os.path.join(self.work, "import.trace")
        r = subprocess.run([*strace(folder, trace_file=trace), ZARNCTL, "--dir", folder, "accounts", "import",
                            new_json], capture_output=True, text=True, env=TRACED_ENV, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(state(folder), new)
        listed = steps(trace)
        self.assertTrue(RENAMES & {call for call, _ in listed}, listed)

        for step in listed:
            with self.subTest(kill_before=step):
                folder = self.fresh_copy(base, "run")
                r = subprocess.run([*strace(folder, step), ZARNCTL, "--dir", folder, "accounts", "import", new_json],
                                   capture_output=True, text=True, env=TRACED_ENV, timeout=60)
                self.assertIn(r.returncode, KILLED, f"the step never came: {r.stderr}")
                self.assertIn(state(folder), (old, new))

    def test_daemon_save_killed_at_every_step_leaves_the_old_or_the_new_accounts(self):
        server = Server()
        self.addCleanup(server.cleanup)
        os.mkdir(server.path("ftp"))
        ftp = "C:" + server.path("ftp").replace("/", "\\")
        self.import_twice(server.dir, [{"kind": "User", "name": "alice", "password": "pw", "class": "User",
                                        "paths": [{"path": ftp, "root": 1, "home": 1, "read": 1, "list": 1}]}])
        base = server.dir
        names = set(accounts(base))

        def logins(folder):
            records = accounts(folder)
            self.assertEqual(set(records), names)
            return records[("User", "alice")]["logins"]

        def run(folder, step=None, trace_file=os.devnull):
            """Starts the daemon under strace, logs alice in, stops it; the strace exit status."""
            proc = subprocess.Popen([*strace(folder, step, trace_file), DAEMON, "--dir", folder],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=TRACED_ENV)
            try:
                if self.wait_online(proc, server.port):
                    client = CtrlClient(server.port)
                    client.reply()
                    client.cmd("USER alice")
                    self.assertTrue(client.cmd("PASS pw").startswith(b"230"))
                    client.close()
                    os.kill(self.traced_child(proc), signal.SIGTERM)
                return proc.wait(timeout=60)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()

        self.assertEqual(logins(base), 0)
        folder = self.fresh_copy(base, "listed")
        trace = os.path.join(self.work, "daemon.trace")
        self.assertEqual(run(folder, trace_file=trace), 0)
        self.assertEqual(logins(folder), 1)
        listed = steps(trace)
        self.assertTrue(RENAMES & {call for call, _ in listed}, listed)

        for step in listed:
            with self.subTest(kill_before=step):
                folder = self.fresh_copy(base, "run")
                self.assertIn(run(folder, step), KILLED)
                self.assertIn(logins(folder), (0, 1))

    @staticmethod
    def wait_online(proc, port, timeout=20):
        """True once the daemon answers; False when it ended first (killed during its start)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if proc.poll() is not None:
                return False
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                    s.recv(4096)
                    return True
            except OSError:
                time.sleep(0.05)
        raise AssertionError("daemon did not come online")

    @staticmethod
    def traced_child(proc):
        """The daemon's pid: the one child of the strace process."""
        with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
            return int(f.read().split()[0])


class Recovery(unittest.TestCase):
    def test_start_after_a_save_cut_between_two_renames_recovers_the_newest_accounts(self):
        with Server() as server:
            for name in ("old", "new"):  # the second import leaves the first one as the backup
                r = zarnctl(server.dir, "accounts", "import", "-",
                            stdin=json.dumps({"accounts": [{"kind": "User", "name": name, "password_disabled": 1}]}))
                self.assertEqual(r.returncode, 0, r.stderr)
            # What a save that renamed the database away and was killed before the second rename
            # leaves: the newest records only under the temporary name.
            os.rename(server.path("VezOvazor.dat"), server.path("VezOvazor.dat.tmp"))
            server.start()
            self.assertEqual(server.stop(), 0)
            self.assertIn("] CUser::Load(): User database .\\VezOvazor.dat was missing. Recovered it from "
                          ".\\VezOvazor.dat.tmp.", server.log_text())
            self.assertNotIn("Autocreating", server.log_text())
            self.assertLessEqual({("User", "old"), ("User", "new")}, set(accounts(server.dir)))


    def test_unreadable_backup_of_a_missing_database_is_never_replaced(self):
        folder = tempfile.mkdtemp(prefix="zarn-recover-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "VezOvazor.dat.bak"), "wb") as f:
            f.write(b"damaged" * 20)
        for args in (("accounts", "export"), ("accounts", "import", "-")):
            r = zarnctl(folder, *args, stdin='{"accounts": []}')
            self.assertEqual(r.returncode, 4)
            self.assertIn("VezOvazor.dat is missing and its backup cannot be read", r.stderr)
        self.assertEqual(sorted(os.listdir(folder)), [".lock", "VezOvazor.dat.bak"])


class FailedSave(unittest.TestCase):
    def test_daemon_reports_a_save_that_failed_and_keeps_the_old_file(self):
        with Server() as server:
            r = zarnctl(server.dir, "accounts", "import", "-", stdin='{"accounts": [{"kind": "User", "name": "al", "password_disabled": 1}]}')
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(server.path("VezOvazor.dat"), "rb") as f:
                before = f.read()
            os.makedirs(server.path("VezOvazor.dat.bak", "inside"))  # the backup cannot be kept
            server.start()
            self.assertEqual(server.stop(), 0)
            self.assertRegex(server.log_text(), r"\[E [0-9 :]+\] CUser::Save\(\): Unable to keep the backup "
                                                r"\.\\VezOvazor\.dat\.bak \(error 5\)\. Skipping update\.")
            self.assertNotIn("User database flushed.", server.log_text())
            with open(server.path("VezOvazor.dat"), "rb") as f:
                self.assertEqual(f.read(), before)


    def test_import_whose_save_failed_exits_non_zero_with_the_reason(self):
        folder = tempfile.mkdtemp(prefix="zarn-failed-")
        self.addCleanup(shutil.rmtree, folder, True)
        r = zarnctl(folder, "accounts", "import", "-", stdin='{"accounts": [{"kind": "User", "name": "al", "password_disabled": 1}]}')
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(folder, "VezOvazor.dat"), "rb") as f:
            before = f.read()
        os.makedirs(os.path.join(folder, "VezOvazor.dat.bak", "inside"))
        r = zarnctl(folder, "accounts", "import", "-", stdin='{"accounts": [{"kind": "User", "name": "bo", "password_disabled": 1}]}')
        self.assertEqual(r.returncode, 4)
        self.assertEqual(r.stderr, "zarnctl: VezOvazor.dat: the account database could not be written (CUser::Save(): "
                                   "Unable to keep the backup .\\VezOvazor.dat.bak (error 5). Skipping update.)\n")
        with open(os.path.join(folder, "VezOvazor.dat"), "rb") as f:
            self.assertEqual(f.read(), before)


class PrivateFiles(unittest.TestCase):
    def test_accounts_settings_and_logs_are_not_readable_by_others(self):
        with Server({"IS_LOG": {"LK_DBLOGFILE": "ctrl.log"}}) as server:
            # A database and an ini written before the files were private.
            r = zarnctl(server.dir, "accounts", "import", "-", stdin='{"accounts": []}')
            self.assertEqual(r.returncode, 0, r.stderr)
            for name in ("VezOvazor.dat", "VezOvazor.ini"):
                os.chmod(server.path(name), 0o644)
            server.start()
            client = CtrlClient(server.port)
            client.reply()
            client.close()
            self.assertEqual(server.stop(), 0)
            expected = {"VezOvazor.dat": 0o600, "VezOvazor.dat.bak": 0o600, "VezOvazor.ini": 0o600,
                        "LogFile.log": 0o640, "ctrl.log": 0o640}
            self.assertEqual({name: mode(server.path(name)) for name in expected}, expected)

            r = zarnctl(server.dir, "accounts", "export", server.path("out.json"))
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(mode(server.path("out.json")), 0o600)


if __name__ == "__main__":
    unittest.main()
