"""What the soak and crash harnesses share: an installation folder with a drive over a temporary
tree and one account that may do everything there, the daemon started with its output in files
(a long run would fill a pipe nobody reads), and what /proc tells about the running daemon.
"""
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import zarn_harness  # noqa: E402

USER, PASSWORD = "soak", "soak4load"
ALL_PERMS = dict(read=1, write=1, delete=1, create=1, remove=1, list=1, execute=1)
# Without this the built-in default set covers the whole host.
DEFAULT_SET = {"kind": "Default", "name": "System", "paths": [
    {"path": " [default permissions]", "read": 0, "write": 0, "delete": 0, "create": 0, "remove": 0, "list": 0,
     "execute": 0}]}


def use_build(build_dir, daemon=None):
    zarn_harness.DAEMON = os.path.abspath(daemon or os.path.join(build_dir, "zarn-dozi"))
    zarn_harness.ZARNCTL = os.path.abspath(os.path.join(build_dir, "zarnctl"))


def account_records(tree_folder, extra_users=()):
    """The default set emptied and USER with every right on D:\\<tree_folder> as its root."""
    entry = dict(path="D:\\" + tree_folder, root=1, home=1, mapping=1, recursive=1, **ALL_PERMS)
    users = [{"kind": "User", "name": USER, "password": PASSWORD, "password_type": 0, "class": "User",
              "paths": [entry]}]
    for name in extra_users:
        users.append({"kind": "User", "name": name, "password": PASSWORD, "password_type": 0, "class": "User",
                      "paths": [dict(entry)]})
    return [DEFAULT_SET] + users


def make_server(drive, sections=None):
    """An installation folder whose drive D: is `drive`; the user limit far above any run."""
    base = {"Drives": {"D": drive}, "IS_CONSOLE": {"CK_MAXUSERS": 100000, "CK_MAXANON": 100000},
            "IS_LOG": {"LK_DEBUG": 0, "LK_WARNINGS ": 1}}
    for section, keys in (sections or {}).items():
        base.setdefault(section, {}).update(keys)
    return zarn_harness.Server(base)


def start_daemon(server, env=None, wait_online=True, timeout=30):
    """Starts the daemon of `server` with stdout and stderr appended to files in its folder."""
    out = open(server.path("daemon.out"), "ab")
    err = open(server.path("daemon.err"), "ab")
    try:
        server.proc = subprocess.Popen([zarn_harness.DAEMON, "--dir", server.dir], stdout=out, stderr=err,
                                       env=env)
    finally:
        out.close()
        err.close()
    if wait_online:
        wait_listening(server, timeout)
    return server.proc


def wait_listening(server, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if server.proc.poll() is not None:
            raise RuntimeError(f"daemon ended with {server.proc.returncode}: {read_text(server.path('daemon.err'))}")
        try:
            with socket.create_connection(("127.0.0.1", server.port), timeout=2) as s:
                s.recv(4096)
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("daemon did not come online")


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return ""


def sanitizer_reports(server):
    """Reports of AddressSanitizer, LeakSanitizer, UBSan or ThreadSanitizer on the daemon's stderr."""
    text = read_text(server.path("daemon.err"))
    marks = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer")
    return [line for line in text.splitlines() if any(m in line for m in marks)]


# ---- /proc ----

def open_descriptors(pid):
    """{fd: target} of the process."""
    out = {}
    folder = f"/proc/{pid}/fd"
    for name in os.listdir(folder):
        try:
            out[int(name)] = os.readlink(os.path.join(folder, name))
        except OSError:
            pass
    return out


def thread_count(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


TCP_STATES = {"01": "ESTABLISHED", "02": "SYN_SENT", "03": "SYN_RECV", "04": "FIN_WAIT1", "05": "FIN_WAIT2",
              "06": "TIME_WAIT", "07": "CLOSE", "08": "CLOSE_WAIT", "09": "LAST_ACK", "0A": "LISTEN",
              "0B": "CLOSING"}


def tcp_sockets_of(pid):
    """[(local port, state)] of the TCP sockets the process holds open (by inode)."""
    inodes = set()
    for target in open_descriptors(pid).values():
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if fields[9] in inodes:
                        found.append((int(fields[1].rsplit(":", 1)[1], 16), TCP_STATES.get(fields[3], fields[3])))
        except FileNotFoundError:
            pass
    return found


def listen_overflows():
    """The host's count of connections dropped for a full accept queue (all listeners)."""
    with open("/proc/net/netstat") as f:
        rows = [line.split() for line in f if line.startswith("TcpExt:")]
    return int(dict(zip(rows[0][1:], rows[1][1:])).get("ListenOverflows", 0))
