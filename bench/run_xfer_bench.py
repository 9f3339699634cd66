#!/usr/bin/env python3
"""Runs the transfer benchmark against zarn-dozi, vsftpd, ProFTPD and Pure-FTPd side by side, on
loopback only, and prints a table of medians with ratios to the best peer.

Usage: run_xfer_bench.py BUILD_DIR [--daemon PATH] [--peers-root DIR] [--servers zarn,vsftpd,...]
                         [--reps N] [--many-reps N] [--sessions N] [--many-seconds S]
                         [--only retr,stor,list,small,many] [--json FILE]

Every server runs as a child of this script, configured by it in a temporary folder, serving the
same tree (one folder, see make_tree), all at once on their own loopback ports; the workloads run
one server after the other, the order rotated at each repetition, so slow drifts of the shared
machine spread over all of them. The client is zarn-xferbench (XferBench.cpp). Memory is PSS
summed over a server's processes (all descendants of its first process).

ProFTPD and Pure-FTPd conflict with vsftpd as Debian packages (all three provide ftp-server); see
bench/README.md for how they are unpacked beside it.
"""
import argparse
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import zarn_harness  # noqa: E402
from run_bench import pss_kib  # noqa: E402

GIB = 1 << 30
MIB = 1 << 20
USER, PASSWORD = "bench", "bench4xfer"
FTP_UID, FTP_GID = 102, 105  # Debian's "ftp" account: anonymous and virtual sessions run as it


# ---- the shared tree ----

def make_tree(top):
    """top/root: big.bin (1 GiB), mib.bin (1 MiB), small/f0000.bin.. (1,000 x 4 KiB), list/ (10,000
    empty files) and up/ (writable by the ftp account). Returns the root."""
    root = os.path.join(top, "root")
    for sub in ("small", "list", "up"):
        os.makedirs(os.path.join(root, sub))
    block = os.urandom(MIB)
    with open(os.path.join(root, "big.bin"), "wb") as f:
        for _ in range(GIB // MIB):
            f.write(block)
    with open(os.path.join(root, "mib.bin"), "wb") as f:
        f.write(block)
    for i in range(1000):
        with open(os.path.join(root, "small", f"f{i:04d}.bin"), "wb") as f:
            f.write(block[i:i + 4096])
    for i in range(10000):
        open(os.path.join(root, "list", f"file_{i:05d}.dat"), "wb").close()
    os.chmod(top, 0o755)
    os.chown(os.path.join(root, "up"), FTP_UID, FTP_GID)
    return root


def wait_port(port, proc, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if proc.poll() is not None:
            raise RuntimeError(f"server ended with {proc.returncode}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                s.recv(4096)
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing answers on port {port}")


# ---- the servers ----

class Zarn:
    user, password = USER, PASSWORD

    def __init__(self, top, root, daemon, zarnctl, name="zarn-dozi"):
        self.name = name
        self.daemon = daemon
        zarn_harness.ZARNCTL = zarnctl
        # Logging as run_bench.py has it: the defaults without debug and warning lines. The user
        # limit (CK_MAXUSERS, 50 by default) is raised above the 500 sessions. Passive ports lie below
        # the kernel's ephemeral ports, whose closing data connections would starve the client.
        self.server = zarn_harness.Server({"Drives": {"D": top}, "Options Tab": {"PASV Port Range": "30000-30999"},
                                           "IS_LOG": {"LK_DEBUG": 0, "LK_WARNINGS ": 0},
                                           "IS_CONSOLE": {"CK_MAXUSERS": 100000}})
        entry = {"path": "D:\\" + os.path.basename(root), "root": 1, "home": 1, "mapping": 1, "recursive": 1,
                 "read": 1, "write": 1, "list": 1, "create": 1}
        self.server.import_accounts([
            # Without this the built-in default set covers the whole host.
            {"kind": "Default", "name": "System", "paths": [
                {"path": " [default permissions]", "read": 0, "write": 0, "delete": 0, "create": 0,
                 "remove": 0, "list": 0, "execute": 0}]},
            {"kind": "User", "name": USER, "password": PASSWORD, "password_type": 0, "class": "User",
             "paths": [entry]}])
        self.port = self.server.port

    def start(self):
        zarn_harness.DAEMON = self.daemon
        self.server.start()
        self.pid = self.server.proc.pid

    def stop(self):
        self.server.cleanup()


class Vsftpd:
    name = "vsftpd"
    user, password = "anonymous", "bench@example.com"

    def __init__(self, top, root, binary="vsftpd"):
        self.folder = tempfile.mkdtemp(prefix="vsftpd-xfer-")
        self.port = zarn_harness.free_port()
        empty = os.path.join(self.folder, "empty")
        os.mkdir(empty)
        self.conf = os.path.join(self.folder, "vsftpd.conf")
        with open(self.conf, "w") as f:
            f.write("\n".join([
                "listen=YES", "listen_address=127.0.0.1", f"listen_port={self.port}", "background=NO",
                "anonymous_enable=YES", f"anon_root={root}", "local_enable=NO", "no_anon_password=YES",
                "write_enable=YES", "anon_upload_enable=YES", "anon_other_write_enable=YES", "anon_umask=022",
                f"secure_chroot_dir={empty}", "max_clients=0", "max_per_ip=0", "xferlog_enable=NO",
                "syslog_enable=NO", f"vsftpd_log_file={os.path.join(self.folder, 'log')}", "seccomp_sandbox=NO",
                "idle_session_timeout=600", "data_connection_timeout=600", "connect_from_port_20=NO",
                "pasv_enable=YES", ""]))
        self.binary = binary

    def start(self):
        self.proc = subprocess.Popen([self.binary, self.conf])
        self.pid = self.proc.pid
        wait_port(self.port, self.proc)

    def stop(self):
        stop_process(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


def crypt_password(password):
    return subprocess.run(["openssl", "passwd", "-6", password], capture_output=True, text=True,
                          check=True).stdout.strip()


class Proftpd:
    name = "ProFTPD"
    user, password = USER, PASSWORD

    def __init__(self, top, root, peers_root):
        self.folder = tempfile.mkdtemp(prefix="proftpd-xfer-")
        os.chmod(self.folder, 0o755)
        self.port = zarn_harness.free_port()
        self.binary = os.path.join(peers_root, "usr", "sbin", "proftpd")
        passwd = os.path.join(self.folder, "passwd")
        group = os.path.join(self.folder, "group")
        with open(passwd, "w") as f:
            f.write(f"{USER}:{crypt_password(PASSWORD)}:{FTP_UID}:{FTP_GID}::{root}:/bin/false\n")
        with open(group, "w") as f:
            f.write(f"ftp:x:{FTP_GID}:\n")
        os.chmod(passwd, 0o600)
        self.conf = os.path.join(self.folder, "proftpd.conf")
        with open(self.conf, "w") as f:
            f.write("\n".join([
                'ServerName "bench"', "ServerType standalone", "DefaultServer on", f"Port {self.port}",
                "DefaultAddress 127.0.0.1", "SocketBindTight on", "User ftp", "Group nogroup",
                f"PidFile {self.folder}/proftpd.pid", f"ScoreboardFile {self.folder}/proftpd.scoreboard",
                "DelayTable none", "WtmpLog off", "UseReverseDNS off",
                "MaxInstances 4000", "MaxClients none", "MaxClientsPerHost none", "MaxConnectionsPerHost none",
                "RequireValidShell off", "AuthOrder mod_auth_file.c", f"AuthUserFile {passwd}",
                f"AuthGroupFile {group}", "DefaultRoot ~", "AllowOverwrite on", "Umask 022",
                "TransferLog none", f"SystemLog {self.folder}/system.log", "UseSendfile on",
                "TimeoutIdle 600", "TimeoutNoTransfer 600", "TimeoutStalled 600", ""]))

    def start(self):
        self.proc = subprocess.Popen([self.binary, "-n", "-q", "-c", self.conf])
        self.pid = self.proc.pid
        wait_port(self.port, self.proc)

    def stop(self):
        stop_process(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


class PureFtpd:
    name = "Pure-FTPd"
    user, password = USER, PASSWORD

    def __init__(self, top, root, peers_root):
        self.folder = tempfile.mkdtemp(prefix="pureftpd-xfer-")
        self.port = zarn_harness.free_port()
        self.binary = os.path.join(peers_root, "usr", "sbin", "pure-ftpd")
        passwd = os.path.join(self.folder, "pureftpd.passwd")
        self.pdb = os.path.join(self.folder, "pureftpd.pdb")
        # The puredb text form; "/./" at the end of the home chroots the account there.
        with open(passwd, "w") as f:
            f.write(f"{USER}:{crypt_password(PASSWORD)}:{FTP_UID}:{FTP_GID}::{root}/./::::::::::::\n")
        subprocess.run([os.path.join(peers_root, "usr", "bin", "pure-pw"), "mkdb", self.pdb, "-f", passwd],
                       check=True, capture_output=True)

    def start(self):
        # -E: no anonymous, -H: no name look-ups, -c/-C: client limits above the 500 sessions,
        # -A: chroot everyone, -U: umasks, -Y 0: no TLS.
        self.proc = subprocess.Popen([self.binary, "-S", f"127.0.0.1,{self.port}", "-l", f"puredb:{self.pdb}",
                                      "-E", "-H", "-A", "-c", "4000", "-C", "4000", "-U", "133:022", "-Y", "0"])
        self.pid = self.proc.pid
        wait_port(self.port, self.proc)

    def stop(self):
        stop_process(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


def stop_process(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# ---- the workloads ----

class Runner:
    def __init__(self, bench):
        self.bench = bench

    def run(self, mode, server=None, timeout=900, **options):
        args = [self.bench, mode]
        if server is not None:
            args += ["--port", str(server.port), "--user", server.user, "--pass", server.password]
        for key, value in options.items():
            args += ["--" + key, str(value)]
        done = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
        lines = done.stdout.splitlines()
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(args)}: {lines[-1] if lines else done.stderr}")
        return [fields(line) for line in lines]

    def many(self, server, sessions, seconds):
        """The many-session run, with the server's PSS sampled while the transfers run."""
        args = [self.bench, "many", "--port", str(server.port), "--user", server.user, "--pass", server.password,
                "--path", "/mib.bin", "--expect", str(MIB), "--sessions", str(sessions), "--seconds", str(seconds)]
        idle_pss = pss_kib(server.pid)
        proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        first = proc.stdout.readline()
        if not first.startswith("running"):
            proc.kill()
            proc.wait()
            raise RuntimeError(f"{server.name}: many: {first.strip()}")
        samples = []
        rest = []
        reader = threading.Thread(target=lambda: rest.extend(proc.stdout.readlines()))
        reader.start()
        time.sleep(1)
        while proc.poll() is None:
            samples.append(pss_kib(server.pid))
            time.sleep(1)
        reader.join()
        result = [fields(line) for line in rest if line.startswith("many ")][0]
        result["pss_peak_kib"] = max(samples) if samples else 0
        result["pss_idle_kib"] = idle_pss
        errors = [line.strip() for line in rest if line.startswith("first_error")]
        result["first_error"] = errors[0] if errors else ""
        return result


def fields(line):
    parts = line.split()
    out = {"kind": parts[0] if parts else ""}
    for item in parts[1:]:
        if "=" in item:
            key, value = item.split("=", 1)
            try:
                out[key] = float(value)
            except ValueError:
                out[key] = value
    return out


def rotated(items, shift):
    shift %= len(items)
    return items[shift:] + items[:shift]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--daemon", help="zarn-dozi to run (default: BUILD_DIR/zarn-dozi)")
    parser.add_argument("--peers-root", default="/opt/ftp-peers/root", help="where proftpd and pure-ftpd are unpacked")
    parser.add_argument("--servers", default="zarn,vsftpd,proftpd,pureftpd")
    parser.add_argument("--only", default="loopback,retr,stor,list,small,many")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--many-reps", type=int, default=3)
    parser.add_argument("--sessions", type=int, default=500)
    parser.add_argument("--many-seconds", type=float, default=10)
    parser.add_argument("--json", help="write every measurement to this file")
    parser.add_argument("--variant", action="append", default=[],
                        help="LABEL=BUILD_DIR: another zarn-dozi build, run as one more column")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    runner = Runner(os.path.join(build, "bench", "zarn-xferbench"))
    only = args.only.split(",")

    top = tempfile.mkdtemp(prefix="zarn-xfer-tree-")
    servers = []
    results = {}  # workload -> server name -> list of values
    try:
        root = make_tree(top)
        makers = {
            "zarn": lambda: Zarn(top, root, args.daemon or os.path.join(build, "zarn-dozi"),
                                 os.path.join(build, "zarnctl")),
            "vsftpd": lambda: Vsftpd(top, root),
            "proftpd": lambda: Proftpd(top, root, args.peers_root),
            "pureftpd": lambda: PureFtpd(top, root, args.peers_root),
        }
        for key in args.servers.split(","):
            server = makers[key]()
            server.start()
            servers.append(server)
        for variant in args.variant:
            label, folder = variant.split("=", 1)
            server = Zarn(top, root, os.path.join(folder, "zarn-dozi"), os.path.join(folder, "zarnctl"), label)
            server.start()
            servers.append(server)

        def record(workload, name, value):
            results.setdefault(workload, {}).setdefault(name, []).append(value)

        big = os.path.join(root, "big.bin")
        if "loopback" in only:
            for r in runner.run("loopback", file=big, repeat=args.reps + 1)[1:]:  # the first warms up
                record("loopback", "loopback", r["mbps"])
        for rep in range(args.reps):
            for server in rotated(servers, rep):
                if "retr" in only:
                    r = runner.run("retr", server, path="/big.bin", expect=GIB)[0]
                    record("retr", server.name, r["mbps"])
                if "stor" in only:
                    target = os.path.join(root, "up", "stor.bin")
                    r = runner.run("stor", server, file=big, path="/up/stor.bin")[0]
                    stored = os.path.getsize(target) if os.path.exists(target) else -1
                    if stored != GIB:
                        raise RuntimeError(f"{server.name}: STOR left {stored} bytes")
                    os.remove(target)
                    record("stor", server.name, r["mbps"])
                if "list" in only:
                    runs = runner.run("list", server, path="/list", repeat=6)
                    # 10,000 long-format lines are far more than 30 bytes each.
                    if any(r["bytes"] < 10000 * 30 for r in runs):
                        raise RuntimeError(f"{server.name}: LIST too short")
                    record("list", server.name, statistics.median(r["ms"] for r in runs[1:]))  # the first warms caches
                if "small" in only:
                    r = runner.run("small", server, path="/small/f%04d.bin", count=1000, expect=4096)[0]
                    record("small", server.name, r["per_second"])
        if "many" in only:
            for rep in range(args.many_reps):
                for server in rotated(servers, rep):
                    try:
                        r = runner.many(server, args.sessions, args.many_seconds)
                    except RuntimeError as e:
                        print(e, file=sys.stderr)
                        record("many_failed", server.name, args.sessions)
                        continue
                    record("many_mbps", server.name, r["mbps"])
                    record("many_failed", server.name, r["failed"] + r["login_failed"])
                    record("many_pss_mib", server.name, r["pss_peak_kib"] / 1024)
                    if r["first_error"]:
                        print(f"{server.name}: {r['first_error']}", file=sys.stderr)
                    time.sleep(2)  # let the closed sessions go before the next server starts
    finally:
        for server in servers:
            try:
                server.stop()
            except Exception as e:  # noqa: BLE001 - keep stopping the others
                print(f"stopping {server.name}: {e}", file=sys.stderr)
        shutil.rmtree(top, ignore_errors=True)

    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    print_table(results, [s.name for s in servers])


# workload, label, better ("high"/"low"), target ratio to the best peer, format
ROWS = [
    ("retr", "RETR 1 GiB, MB/s", "high", ">= 1.0x", "{:.0f}"),
    ("stor", "STOR 1 GiB, MB/s", "high", ">= 1.0x", "{:.0f}"),
    ("list", "LIST 10,000 files, ms", "low", "<= 0.7x", "{:.1f}"),
    ("small", "1,000 RETRs of 4 KiB, files/s", "high", ">= 1.5x", "{:.0f}"),
    ("many_mbps", "500 sessions x 1 MiB, MB/s", "high", ">= 1.0x", "{:.0f}"),
    ("many_failed", "500 sessions, failed transfers (sum)", "low", "0", "{:.0f}"),
    ("many_pss_mib", "500 sessions, server PSS MiB", "low", "<= 0.2x", "{:.1f}"),
]


def print_table(results, names):
    ours = [n for n in names if n.startswith("zarn")]
    peers = [n for n in names if n not in ours]
    print("| workload | " + " | ".join(names) + " | " + " | ".join(f"{n} / best peer" for n in ours) + " | target |")
    print("|" + "---|" * (len(names) + len(ours) + 2))
    for key, label, better, target, fmt in ROWS:
        if key not in results:
            continue
        values = results[key]
        agg = sum if key == "many_failed" else statistics.median
        medians = {n: agg(values[n]) for n in names if n in values}
        cells = [fmt.format(medians[n]) if n in medians else "-" for n in names]
        peer_values = [medians[p] for p in peers if p in medians]
        ratios = []
        for n in ours:
            if n in medians and peer_values and key != "many_failed":
                best = max(peer_values) if better == "high" else min(peer_values)
                ratios.append(f"{medians[n] / best:.2f}x" if best else "")
            else:
                ratios.append("")
        print(f"| {label} | " + " | ".join(cells + ratios) + f" | {target} |")
    if "loopback" in results:
        loop = statistics.median(results["loopback"]["loopback"])
        print()
        print(f"loopback limit (plain sendfile sender, the same receiver): {loop:.0f} MB/s")
        for n in ours + peers:
            if "retr" in results and n in results["retr"]:
                print(f"  {n} RETR / loopback = {statistics.median(results['retr'][n]) / loop:.2f}x")
    print()
    print("raw: " + json.dumps(results))


if __name__ == "__main__":
    main()
