"""Starts the real daemon in a temporary installation folder on a free loopback port.

Used by every end-to-end test: write the ini and any files first, start, talk FTP, stop with
SIGTERM, read the log.
"""
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import time

BUILD_DIR = os.environ.get("ZARN_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
DAEMON = os.path.join(BUILD_DIR, "zarn-dozi")
ZARNCTL = os.path.join(BUILD_DIR, "zarnctl")


def free_port(host="127.0.0.1"):
    """A free port below the ephemeral range: a port the kernel handed out would be free again for
    the client connections of tests running in parallel, which could take it before the daemon
    binds it ("Some other service is already using the specified port")."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            ephemeral_low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        ephemeral_low = 32768
    for _ in range(200):
        port = random.randrange(10000, max(ephemeral_low, 10001))
        with socket.socket() as s:
            try:
                s.bind((host, port))
            except OSError:
                continue
            return port
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def write_ini(path, sections):
    """sections: {"Options Tab": {"Go Online": 1}, ...}; keys are written exactly as given."""
    with open(path, "w", newline="\r\n") as f:
        for section, keys in sections.items():
            f.write(f"[{section}]\n")
            for key, value in keys.items():
                f.write(f"{key}={value}\n")


class Server:
    """One installation folder and, while started, one daemon process serving it."""

    def __init__(self, sections=None, online=True):
        self.dir = tempfile.mkdtemp(prefix="zarn-e2e-")
        self.port = free_port()
        self.proc = None
        base = {"Options Tab": {"Go Online": 1 if online else 0},
                "IS_CONSOLE": {"CK_PORT": self.port},
                "IS_LOG": {"LK_DEBUG": 1, "LK_WARNINGS ": 1}}
        for section, keys in (sections or {}).items():
            base.setdefault(section, {}).update(keys)
        write_ini(self.path("VezOvazor.ini"), base)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def import_accounts(self, records):
        """Applies account records (the zarnctl JSON form) with the real zarnctl; the server must be stopped."""
        done = subprocess.run([ZARNCTL, "--dir", self.dir, "accounts", "import", "-"],
                              input=json.dumps({"accounts": records}), capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"zarnctl import failed ({done.returncode}): {done.stderr}")

    def export_accounts(self):
        done = subprocess.run([ZARNCTL, "--dir", self.dir, "accounts", "export"],
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"zarnctl export failed ({done.returncode}): {done.stderr}")
        return json.loads(done.stdout)["accounts"]

    def start(self, *args, wait_online=True, timeout=10, nofile=None):
        """nofile: the daemon's descriptor limit, set with prlimit before it starts."""
        limit = ["prlimit", f"--nofile={nofile}"] if nofile else []
        self.proc = subprocess.Popen([*limit, DAEMON, "--dir", self.dir, *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if wait_online:
            self.wait_listening(timeout)
        return self

    def wait_listening(self, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"daemon ended with {self.proc.returncode}: {self.proc.stderr.read()!r}")
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1) as s:
                    s.recv(4096)
                    return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("daemon did not come online")

    def signal(self, signo):
        self.proc.send_signal(signo)

    def stop(self, timeout=15):
        """SIGTERM, wait, and return the exit code."""
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                raise
        return self.proc.returncode if self.proc else None

    def log_text(self, name="LogFile.log"):
        try:
            with open(self.path(name), "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def takes_hangup(self):
        """True once the daemon reads SIGHUP through its signal descriptor: the signal is blocked in
        its main thread. Before that (early start-up), SIGHUP would end it."""
        try:
            with open(f"/proc/{self.proc.pid}/status") as f:
                for line in f:
                    if line.startswith("SigBlk:"):
                        return int(line.split()[1], 16) & (1 << (signal.SIGHUP - 1)) != 0
        except OSError:
            pass
        return False

    def flush_log(self):
        """Has a running daemon write its pending log lines now (SIGHUP) rather than at its next
        once-a-second flush; nothing when it is not running or cannot take the signal yet."""
        if self.proc and self.proc.poll() is None and self.takes_hangup():
            self.proc.send_signal(signal.SIGHUP)

    def wait_log(self, needle, timeout=5, name="LogFile.log"):
        """Waits until the log file holds `needle`, asking the daemon to flush its log at each look
        (without that, lines reach the file about once a second)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if needle in self.log_text(name):
                return True
            self.flush_log()
            time.sleep(0.02)
        return False

    def cleanup(self):
        try:
            self.stop()
        finally:
            if self.proc:
                for stream in (self.proc.stdout, self.proc.stderr):
                    if stream:
                        stream.close()
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()


class CtrlClient:
    """A raw control connection that reads whole replies."""

    def __init__(self, port, timeout=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buf = b""

    def reply(self):
        while True:
            start = 0
            while True:
                end = self.buf.find(b"\r\n", start)
                if end < 0:
                    break
                line = self.buf[start:end]
                if len(line) >= 4 and line[:3].isdigit() and line[3:4] == b" ":
                    out, self.buf = self.buf[:end + 2], self.buf[end + 2:]
                    return out
                start = end + 2
            data = self.sock.recv(65536)
            if not data:
                raise EOFError(self.buf)
            self.buf += data

    def send(self, data):
        self.sock.sendall(data)

    def command(self, line):
        self.send(line)
        return self.reply()

    def cmd(self, line):
        """One command line without its CR LF (str or bytes); the whole reply as bytes."""
        if isinstance(line, str):
            line = line.encode("latin-1")
        return self.command(line + b"\r\n")

    def closed_after(self):
        """Everything until the server closes; raises on timeout."""
        data = self.buf
        self.buf = b""
        while True:
            chunk = self.sock.recv(65536)
            if not chunk:
                return data
            data += chunk

    def close(self):
        self.sock.close()
