#!/usr/bin/env python3
"""Where a connection's time goes: runs zarn-connbench in rate mode against zarn-dozi, the baseline
zarn-greetserver (accept, one-line 220, QUIT, 221, close on the same reactor) and vsftpd, and reports
beside each rate the CPU time per connection of the server (all its processes) and of the client.
The servers zarn-plain and zarn-hashed log in on each connection (USER, PASS, QUIT) to one daemon
with two accounts: a plain password (type 0, compared on the main thread) and a salted SHA-512 hash
(type 2, the import's default, checked on the password worker).

Usage: conn_cost.py BUILD_DIR [--daemon PATH] [--seconds S] [--reps N] [--clients 1,32]
                    [--servers zarn,greet,vsftpd,zarn-plain,zarn-hashed]

CPU comes from /proc/PID/stat (utime + stime of a process and its reaped children, and of every
live descendant), read before and after each run; the client's from its rusage.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import zarn_harness  # noqa: E402
from run_bench import descendants, start_vsftpd  # noqa: E402
from run_xfer_bench import stop_process, wait_port  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime + cutime + cstime of pid, plus the same of its live descendants."""
    total = 0
    for p in [pid] + descendants(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += sum(int(x) for x in fields[11:15])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / TICK


LOGIN_PASSWORD = "Bench-pw1"
LOGINS = {"zarn-plain": ("plain", 0), "zarn-hashed": ("hashed", None)}


def start_login_daemon():
    """One zarn-dozi with the two login accounts, each rooted in an empty folder."""
    server = zarn_harness.Server({"IS_LOG": {"LK_DEBUG": 0, "LK_WARNINGS ": 0}, "IS_CONSOLE": {"CK_MAXUSERS": 1000}})
    os.makedirs(server.path("root"))
    root = "C:" + server.path("root").replace("/", "\\")
    records = []
    for name, password_type in LOGINS.values():
        record = {"kind": "User", "name": name, "password": LOGIN_PASSWORD, "class": "User",
                  "paths": [{"path": root, "root": 1, "home": 1, "mapping": 1, "recursive": 1, "read": 1, "list": 1}]}
        if password_type is not None:
            record["password_type"] = password_type
        records.append(record)
    server.import_accounts(records)
    server.start()
    return server


def run_rate(bench, port, clients, seconds, server_pid, extra=()):
    before = cpu_seconds(server_pid)
    usage_before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run([bench, "--port", str(port), "--mode", "rate", "--clients", str(clients),
                          "--seconds", str(seconds), *extra], capture_output=True, text=True, check=True).stdout
    usage_after = resource.getrusage(resource.RUSAGE_CHILDREN)
    server_cpu = cpu_seconds(server_pid) - before
    client_cpu = (usage_after.ru_utime + usage_after.ru_stime) - (usage_before.ru_utime + usage_before.ru_stime)
    fields = dict(item.split("=") for item in out.split()[1:])
    count = int(fields["connections"])
    return {"rate": float(fields["per_second"]), "failed": int(fields["failed"]),
            "server_us": server_cpu / max(count, 1) * 1e6, "client_us": client_cpu / max(count, 1) * 1e6,
            "server_load": server_cpu / float(fields["seconds"]), "client_load": client_cpu / float(fields["seconds"])}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--daemon")
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--clients", default="1,32")
    parser.add_argument("--servers", default="zarn,greet,greet-nodelay,vsftpd")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    bench = os.path.join(build, "bench", "zarn-connbench")
    zarn_harness.DAEMON = args.daemon or os.path.join(build, "zarn-dozi")
    zarn_harness.ZARNCTL = os.path.join(build, "zarnctl")

    running = {}
    extras = {}
    cleanups = []
    login_daemon = None
    try:
        for name in args.servers.split(","):
            if name in LOGINS:
                if login_daemon is None:
                    login_daemon = start_login_daemon()
                    cleanups.append(login_daemon.cleanup)
                running[name] = (login_daemon.port, login_daemon.proc.pid)
                extras[name] = ("--user", LOGINS[name][0], "--password", LOGIN_PASSWORD)
            elif name == "zarn":
                server = zarn_harness.Server({"IS_LOG": {"LK_DEBUG": 0, "LK_WARNINGS ": 0}})
                server.start()
                running[name] = (server.port, server.proc.pid)
                cleanups.append(server.cleanup)
            elif name.startswith("greet"):
                port = zarn_harness.free_port()
                proc = subprocess.Popen([os.path.join(build, "bench", "zarn-greetserver"), "--port", str(port),
                                         "--nodelay", "1" if name.endswith("nodelay") else "0"])
                wait_port(port, proc)
                running[name] = (port, proc.pid)
                cleanups.append(lambda p=proc: stop_process(p))
            elif name == "vsftpd":
                port = zarn_harness.free_port()
                proc, folder = start_vsftpd(port)
                running[name] = (port, proc.pid)
                cleanups.append(lambda p=proc: stop_process(p))
        results = {}
        for rep in range(args.reps):
            names = list(running)
            names = names[rep % len(names):] + names[:rep % len(names)]
            for name in names:
                port, pid = running[name]
                for clients in [int(c) for c in args.clients.split(",")]:
                    results.setdefault((name, clients), []).append(
                        run_rate(bench, port, clients, args.seconds, pid, extras.get(name, ())))
        print("| server | clients | connections/s | failed | server CPU us/conn | client CPU us/conn "
              "| server CPU load | client CPU load |")
        print("|---|---|---|---|---|---|---|---|")
        for (name, clients), runs in results.items():
            med = {k: statistics.median(r[k] for r in runs) for k in runs[0]}
            print(f"| {name} | {clients} | {med['rate']:.0f} | {sum(r['failed'] for r in runs)} | "
                  f"{med['server_us']:.0f} | {med['client_us']:.0f} | {med['server_load']:.2f} | "
                  f"{med['client_load']:.2f} |")
    finally:
        for cleanup in cleanups:
            cleanup()


if __name__ == "__main__":
    main()
