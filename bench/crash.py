#!/usr/bin/env python3
"""Crash loop: SIGKILL at random moments while the daemon receives uploads, while it saves its
settings and accounts on shutdown, and while zarnctl imports accounts; after each kill the files
must load and hold either the state before or the state after.

Usage: crash.py BUILD_DIR [--kills 100] [--accounts 300] [--seed N] [--daemon PATH] [--json FILE]
                [--keep]

One installation folder for the whole loop, with a database of --accounts users whose memo field
names the state ("state 7"). Each round is one of:
- upload: four sessions upload generated files; the daemon is killed 0.05-1.5 s later. Nothing
  saves then: the database and the ini must be exactly as before, and every upload a prefix of
  what was sent (whole when the client had its 226).
- shutdown: while the daemon runs, the database on disk is replaced by one whose memo is the next
  state and the ini's "Server Name" and SITE "MSG" get new values; then SIGTERM makes the daemon
  save its own state over them (the settings section by section, then the accounts) and SIGKILL
  follows after a random delay: uniform over the shutdown, or, every other time, within the
  account save (from the moment its temporary file appears).
- import: with the daemon stopped, zarnctl imports the next memo for every account and is
  killed after a random delay (uniform, or within its save as above).

After each kill: zarnctl exports the database, which must hold every account, all with one memo
of the two allowed; each ini section must be the old or the new one, key for key; the daemon must
start on these files (its log must not say a database was created or unreadable). Index files of
the virtual file system would be checked here too once the server writes them.
"""
import argparse
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import daemon_support as ds  # noqa: E402
from daemon_support import zarn_harness  # noqa: E402

DB = "VezOvazor.dat"
INI = "VezOvazor.ini"
UPLOAD_SIZES = [4096, 100000, 1 << 20, 3 << 20]
STRACE = shutil.which("strace") or "strace"


def content(name, size):
    return random.Random(name).randbytes(size)


# ---- the ini as sections of keys ----

def read_ini(path):
    """{section (lower case): {key: value}}; None when a line is neither a section, a key nor blank."""
    sections = {}
    current = None
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    for line in text.splitlines():
        if not line.strip():
            continue
        if line.startswith("[") and line.rstrip().endswith("]"):
            current = sections.setdefault(line.strip()[1:-1].lower(), {})
        elif "=" in line and current is not None:
            key, value = line.split("=", 1)
            current[key] = value.strip()
        else:
            return None
    return sections


def with_state_values(ini, server_name, msg_classes):
    out = {section: dict(keys) for section, keys in ini.items()}
    out["options tab"]["Server Name"] = server_name
    out["site"]["MSG"] = msg_classes
    return out


def write_ini_atomically(path, sections):
    tmp = path + ".crash-tmp"
    with open(tmp, "w", newline="\r\n") as f:
        for section, keys in sections.items():
            f.write(f"[{section}]\n")
            for key, value in keys.items():
                f.write(f"{key}={value}\n")
    os.replace(tmp, path)


# ---- the installation ----

class Installation:
    def __init__(self, args, top):
        self.args = args
        self.rng = random.Random(args.seed)
        os.makedirs(os.path.join(top, "root", "up"))
        self.upload_folder = os.path.join(top, "root", "up")
        self.server = ds.make_server(top)
        self.names = [f"user{i:04d}" for i in range(args.accounts)]
        self.import_memo(self.server.dir, 0)
        self.memo = 0  # the state on disk
        self.settings = (0, 0)  # (server name state, MSG state) on disk
        self.uploads = {}
        self.upload_counts = Counter()
        self.log_seen = 0

    def records(self, memo):
        """Every account, each with the memo of state `memo`."""
        records = json.loads(json.dumps(ds.account_records("root")))
        for name in self.names:
            records.append({"kind": "User", "name": name, "password": ds.PASSWORD, "password_type": 0,
                            "class": "User"})
        for record in records:
            record["memo"] = f"state {memo}"
        return records

    def import_memo(self, folder, memo):
        with open(os.path.join(folder, "import.json"), "w") as f:
            json.dump({"accounts": self.records(memo)}, f)
        done = subprocess.run([zarn_harness.ZARNCTL, "--dir", folder, "accounts", "import", "import.json"],
                              capture_output=True, text=True, timeout=120, cwd=folder)
        if done.returncode != 0:
            raise RuntimeError(f"zarnctl import failed ({done.returncode}): {done.stderr}")

    def start(self):
        ds.start_daemon(self.server, wait_online=True, timeout=60)

    def kill(self):
        self.server.proc.kill()
        self.server.proc.wait()

    def database_state(self):
        """(memos found, problem or None) from zarnctl's export."""
        done = subprocess.run([zarn_harness.ZARNCTL, "--dir", self.server.dir, "accounts", "export"],
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            return set(), f"zarnctl export failed ({done.returncode}): {done.stderr.strip()}"
        accounts = json.loads(done.stdout)["accounts"]
        names = {a["name"] for a in accounts if a["kind"] == "User"}
        missing = set(self.names) - names
        if missing:
            return set(), f"{len(missing)} of {len(self.names)} accounts lost (e.g. {sorted(missing)[0]})"
        return {a.get("memo") for a in accounts if a["name"] in set(self.names)}, None


class Uploader(threading.Thread):
    """One session uploading generated files until the daemon dies; records what it sent."""

    def __init__(self, install, number):
        super().__init__(daemon=True)
        self.install = install
        self.number = number
        self.rng = random.Random(install.rng.random())

    def run(self):
        try:
            self.session()
        except (OSError, EOFError, ValueError):
            pass  # the daemon was killed

    def session(self):
        ctrl = zarn_harness.CtrlClient(self.install.server.port, timeout=30)
        try:
            ctrl.reply()
            ctrl.cmd(f"USER {ds.USER}")
            if not ctrl.cmd(f"PASS {ds.PASSWORD}").startswith(b"230 "):
                return
            ctrl.cmd("TYPE I")
            for i in range(1000):
                name = f"r{len(self.install.uploads):06d}_{self.number}_{i}.bin"
                size = self.rng.choice(UPLOAD_SIZES)
                record = self.install.uploads[name] = {"size": size, "sent": 0, "confirmed": False}
                reply = ctrl.cmd("PASV").decode("latin-1")
                numbers = reply[reply.index("(") + 1:reply.index(")")].split(",")
                with socket.create_connection(("127.0.0.1", int(numbers[4]) * 256 + int(numbers[5])),
                                              timeout=30) as data:
                    if not ctrl.cmd(f"STOR /up/{name}").startswith(b"150 "):
                        return
                    body = content(name, size)
                    record["sent"] = size
                    data.sendall(body)
                if ctrl.reply().startswith(b"226 "):
                    record["confirmed"] = True
        finally:
            ctrl.close()


# ---- rounds ----

def wait_for_file(path, proc, deadline):
    """Polls until `path` exists or the process ended; True when it appeared."""
    while time.monotonic() < deadline and proc.poll() is None:
        if os.path.exists(path):
            return True
    return False


class Widened:
    """strace attached to a process, holding every call that changes a file name (rename, link,
    unlink) for STEP_DELAY_US after it is done: the moments between the steps of a save, which
    last microseconds, become long enough for a random kill to land in each of them."""
    STEP_DELAY_US = 30000
    CALLS = "rename,renameat,renameat2,link,linkat,unlink,unlinkat"

    def __init__(self, pid=None, command=None):
        args = [STRACE, "-f", "-qq", "-o", os.devnull, "-e", f"trace={self.CALLS}",
                "-e", f"inject={self.CALLS}:delay_exit={self.STEP_DELAY_US}"]
        self.name = None
        if pid:
            self.strace = subprocess.Popen(args + ["-p", str(pid)], stderr=subprocess.DEVNULL)
            self.pid = pid
        else:
            self.name = os.path.basename(command[0])[:15]
            self.strace = subprocess.Popen(args + command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.pid = None
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not self.traced():
            time.sleep(0.001)

    def traced(self):
        """True once the process is under strace. When strace started it, it is the child of strace
        that runs the command (strace forks helpers of its own first)."""
        if self.pid is None:
            try:
                with open(f"/proc/{self.strace.pid}/task/{self.strace.pid}/children") as f:
                    children = f.read().split()
                for child in children:
                    with open(f"/proc/{child}/comm") as f:
                        if f.read().strip() == self.name:
                            self.pid = int(child)
            except OSError:
                return False
            if self.pid is None:
                return False
        try:
            with open(f"/proc/{self.pid}/status") as f:
                return any(line.startswith("TracerPid:") and line.split()[1] != "0" for line in f)
        except OSError:
            return False

    def alive(self):
        """True until the process has ended (a zombie has)."""
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except (OSError, TypeError):
            return False

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except OSError:
            pass
        self.strace.wait(30)


def kill_in_save(proc_alive, tmp_path, span, rng, kill):
    """From the moment the temporary file of the database appears, SIGKILL after a delay drawn
    uniformly over `span`. Returns where it landed."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and proc_alive():
        if os.path.exists(tmp_path):
            time.sleep(rng.uniform(0, span))
            where = "in save" if proc_alive() else "after exit"
            kill()
            return where
    kill()
    return "no save seen"


def kill_uniform(proc_alive, span, rng, kill):
    time.sleep(rng.uniform(0, span))
    where = "uniform" if proc_alive() else "after exit"
    kill()
    return where


def upload_round(install, r):
    install.start()
    uploaders = [Uploader(install, n) for n in range(4)]
    for u in uploaders:
        u.start()
    time.sleep(install.rng.uniform(0.05, 1.5))
    install.kill()
    for u in uploaders:
        u.join(30)
    return "daemon uploads, kill uniform", {install.memo}, [install.settings], {install.memo: "unchanged"}


def shutdown_round(install, r, timing):
    install.start()
    loaded_memo, loaded_settings = install.memo, install.settings
    # The next state on disk, put in place in one step each, as an operator's tool would.
    scratch = tempfile.mkdtemp(prefix="zarn-crash-scratch-", dir=os.path.dirname(install.server.dir))
    try:
        shutil.copy(install.server.path(INI), os.path.join(scratch, INI))
        shutil.copy(install.server.path(DB), os.path.join(scratch, DB))
        install.import_memo(scratch, r)
        os.replace(os.path.join(scratch, DB), install.server.path(DB))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    write_ini_atomically(install.server.path(INI), with_state_values(install.reference_ini, f"Crash state {r}",
                                                                      f"Class{r}"))
    install.memo, install.settings = r, (r, r)
    proc = install.server.proc
    if r % 2 == 0:
        widened = Widened(pid=proc.pid)
        proc.send_signal(signal.SIGTERM)
        where = kill_in_save(widened.alive, install.server.path(DB + ".tmp"), timing["daemon_save"], install.rng,
                             widened.kill)
    else:
        proc.send_signal(signal.SIGTERM)
        where = kill_uniform(lambda: proc.poll() is None, timing["shutdown"], install.rng, proc.kill)
    proc.wait()
    outcome = {loaded_memo: "saved", r: "not saved"}
    return f"daemon shutdown, kill {where}", {loaded_memo, r}, [loaded_settings, (r, r)], outcome


def import_round(install, r, timing):
    before = install.memo
    with open(install.server.path("import.json"), "w") as f:
        json.dump({"accounts": install.records(r)}, f)
    command = [zarn_harness.ZARNCTL, "--dir", install.server.dir, "accounts", "import",
               install.server.path("import.json")]
    if r % 2 == 0:
        widened = Widened(command=command)
        where = kill_in_save(widened.alive, install.server.path(DB + ".tmp"), timing["import_save"], install.rng,
                             widened.kill)
    else:
        proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        where = kill_uniform(lambda: proc.poll() is None, timing["import"], install.rng, proc.kill)
        proc.wait()
    return f"zarnctl import, kill {where}", {before, r}, [install.settings], {before: "not imported", r: "imported"}


def check_after_kill(install, allowed_memos, allowed_settings):
    problems = []
    memos, problem = install.database_state()
    if problem:
        problems.append(problem)
    elif len(memos) != 1 or not memos <= {f"state {m}" for m in allowed_memos}:
        problems.append(f"database holds memos {sorted(memos)}, allowed {sorted(allowed_memos)}")
    else:
        install.memo = int(next(iter(memos)).split()[1])
    ini = read_ini(install.server.path(INI))
    if ini is None:
        problems.append("the ini has a line that is neither a section nor a key")
    else:
        # Sections are saved one by one: each must be one of the allowed states on its own.
        names = {s[0] for s in allowed_settings}
        msgs = {s[1] for s in allowed_settings}
        got_name = ini.get("options tab", {}).get("Server Name")
        got_msg = ini.get("site", {}).get("MSG")
        name_state = next((n for n in names if got_name == server_name(install, n)), None)
        msg_state = next((m for m in msgs if got_msg == msg_classes(install, m)), None)
        if name_state is None or msg_state is None:
            problems.append(f"ini holds Server Name {got_name!r} and MSG {got_msg!r}")
        elif ini != with_state_values(install.reference_ini, got_name, got_msg):
            problems.append("ini differs from the saved settings beyond the changed keys")
        else:
            install.settings = (name_state, msg_state)
    problems += check_uploads(install)
    return problems


def server_name(install, state):
    return install.reference_ini["options tab"]["Server Name"] if state == 0 else f"Crash state {state}"


def msg_classes(install, state):
    return install.reference_ini["site"]["MSG"] if state == 0 else f"Class{state}"


def check_uploads(install):
    """Every upload of the round is a prefix of what was sent, whole when it was confirmed; the
    files are removed after the check."""
    problems = []
    present = set(os.listdir(install.upload_folder))
    # A replacing upload receives into a hidden ".zarn-upload.*" file and renames it into place at
    # its end; one killed before that leaves the hidden file, never a change to the old file.
    leftovers = {name for name in present if name.startswith(".zarn-upload.")}
    install.upload_counts["temporary files left"] += len(leftovers)
    for name in sorted(present - set(install.uploads) - leftovers):
        problems.append(f"{name}: no client uploaded it")
    for name, record in install.uploads.items():
        held = b""
        if name in present:
            with open(os.path.join(install.upload_folder, name), "rb") as f:
                held = f.read()
        sent = content(name, record["size"])[:record["sent"]]
        if record["confirmed"] and held != sent:
            problems.append(f"{name}: confirmed upload holds {len(held)} bytes, not the {len(sent)} sent")
        elif held != sent[:len(held)]:
            problems.append(f"{name}: not a prefix of what was sent")
        install.upload_counts["confirmed" if record["confirmed"] else "cut"] += 1
    for name in present:
        os.remove(os.path.join(install.upload_folder, name))
    install.uploads.clear()
    return problems


def log_problems(install):
    """What the daemon's log says about the files since the last look."""
    log = install.server.log_text()
    fresh, install.log_seen = log[install.log_seen:], len(log)
    return [f"log: {needle}" for needle in ("Autocreating new file", "Unknown file format",
                                              "Unable to read user database") if needle in fresh]


def startup_problems(install):
    """Starts and stops the daemon on the files as they are."""
    try:
        install.start()
    except RuntimeError as e:
        return [f"daemon did not start: {e}"]
    exit_code = install.server.stop(timeout=60)
    return [f"daemon exit code {exit_code}"] if exit_code != 0 else []


def calibrate(install):
    """Seconds a shutdown and an import take, and the time from the appearance of the database's
    temporary file to the end of the process under Widened (the span of a kill in save)."""
    timing = {}
    install.start()
    started = time.monotonic()
    install.server.proc.send_signal(signal.SIGTERM)
    install.server.proc.wait(60)
    timing["shutdown"] = time.monotonic() - started

    install.start()
    widened = Widened(pid=install.server.proc.pid)
    install.server.proc.send_signal(signal.SIGTERM)
    wait_for_file(install.server.path(DB + ".tmp"), install.server.proc, time.monotonic() + 60)
    started = time.monotonic()
    install.server.proc.wait(60)
    timing["daemon_save"] = time.monotonic() - started
    widened.strace.wait(30)

    started = time.monotonic()
    install.import_memo(install.server.dir, 0)
    timing["import"] = time.monotonic() - started
    with open(install.server.path("import.json"), "w") as f:
        json.dump({"accounts": install.records(0)}, f)
    widened = Widened(command=[zarn_harness.ZARNCTL, "--dir", install.server.dir, "accounts", "import",
                               install.server.path("import.json")])
    while widened.alive() and not os.path.exists(install.server.path(DB + ".tmp")):
        pass
    started = time.monotonic()
    widened.strace.wait(60)
    timing["import_save"] = time.monotonic() - started
    return timing


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--daemon")
    parser.add_argument("--kills", type=int, default=100)
    parser.add_argument("--accounts", type=int, default=300)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--json")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    # LeakSanitizer cannot run under a tracer, and a killed process has nothing to report anyway.
    os.environ["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    ds.use_build(args.build_dir, args.daemon)
    top = tempfile.mkdtemp(prefix="zarn-crash-")
    install = Installation(args, top)
    try:
        return crash_loop(args, install)
    finally:
        if install.server.proc and install.server.proc.poll() is None:
            install.server.proc.kill()
            install.server.proc.wait()
        if args.keep:
            print(f"kept: {install.server.dir} {top}")
        else:
            shutil.rmtree(install.server.dir, ignore_errors=True)
            shutil.rmtree(top, ignore_errors=True)


def crash_loop(args, install):
    # A clean start and stop writes every setting: that file is the reference the saves must keep.
    install.start()
    install.server.stop(timeout=60)
    install.reference_ini = read_ini(install.server.path(INI))
    timing = calibrate(install)
    print(f"seed {args.seed}; {args.accounts} accounts; shutdown {timing['shutdown']:.3f} s, zarnctl import "
          f"{timing['import']:.3f} s; from the save's temporary file to the end under strace: daemon "
          f"{timing['daemon_save']:.3f} s, zarnctl {timing['import_save']:.3f} s", flush=True)
    outcomes = Counter()
    failures = []
    for r in range(1, args.kills + 1):
        kind = install.rng.choice(["upload", "shutdown", "shutdown", "import"])
        if kind == "upload":
            label, memos, settings, names = upload_round(install, r)
        elif kind == "shutdown":
            label, memos, settings, names = shutdown_round(install, r, timing)
        else:
            label, memos, settings, names = import_round(install, r, timing)
        # Which of the database's files the kill left, before zarnctl's look puts anything back.
        left = "+".join(suffix or "dat" for suffix in ("", ".tmp", ".bak")
                        if os.path.exists(install.server.path(DB + suffix)))
        problems = check_after_kill(install, memos, settings)
        if not problems and r % 5 == 0:
            problems = startup_problems(install)
        problems += log_problems(install)
        outcomes[f"{label}: {names.get(install.memo, 'lost')} [{left}]"] += 1
        for p in problems:
            failures.append(f"round {r} ({label}): {p}")
            print(failures[-1], flush=True)
        if problems:
            break
    if not failures:
        failures += [f"final start: {p}" for p in startup_problems(install) + log_problems(install)]
    reports = ds.sanitizer_reports(install.server)
    failures += [f"sanitizer: {line}" for line in reports[:20]]
    result = {"seed": args.seed, "kills": sum(outcomes.values()), "accounts": args.accounts,
              "timing_s": {k: round(v, 4) for k, v in timing.items()}, "outcomes": dict(sorted(outcomes.items())),
              "uploads_checked": dict(install.upload_counts),
              "failures": failures}
    print(json.dumps(result, indent=1))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=1)
    print("FAILED" if failures else "all checks passed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
