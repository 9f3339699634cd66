#!/usr/bin/env python3
"""Runs the connection benchmark against zarn-dozi and vsftpd side by side, on loopback only.

Usage: run_bench.py BUILD_DIR [--daemon PATH] [--idle N] [--vsftpd-idle N] [--seconds S]

Connections per second: zarn-connbench in rate mode with 1 and with 32 parallel clients (connect,
read the greeting, QUIT, read the reply, close). Memory per idle session: the proportional set size
(Pss in /proc/PID/smaps_rollup) summed over every process of a server, before and while N idle
connections are held, divided by N.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import zarn_harness  # noqa: E402


def pss_kib(pid):
    total = 0
    for p in [pid] + descendants(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def rate(bench, port, clients, seconds):
    out = subprocess.run([bench, "--port", str(port), "--mode", "rate", "--clients", str(clients),
                          "--seconds", str(seconds)], capture_output=True, text=True, check=True).stdout
    fields = dict(item.split("=") for item in out.split()[1:])
    return float(fields["per_second"]), int(fields["failed"])


def idle_pss(bench, port, server_pid, count):
    time.sleep(1)
    before = pss_kib(server_pid)
    proc = subprocess.Popen([bench, "--port", str(port), "--mode", "idle", "--clients", str(count),
                             "--seconds", "600"], stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    if not line.startswith("idle connections="):
        proc.kill()
        raise RuntimeError(f"idle run failed: {line!r}")
    time.sleep(2)
    during = pss_kib(server_pid)
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    return before, during, (during - before) / count


def start_vsftpd(port):
    folder = tempfile.mkdtemp(prefix="vsftpd-bench-")
    empty = os.path.join(folder, "empty")
    os.mkdir(empty)
    conf = os.path.join(folder, "vsftpd.conf")
    with open(conf, "w") as f:
        f.write("\n".join([
            "listen=YES", "listen_address=127.0.0.1", f"listen_port={port}", "background=NO",
            "anonymous_enable=YES", f"anon_root={empty}", "local_enable=NO", "write_enable=NO",
            f"secure_chroot_dir={empty}", "max_clients=0", "max_per_ip=0", "xferlog_enable=NO",
            "syslog_enable=NO", f"vsftpd_log_file={os.path.join(folder, 'log')}", "seccomp_sandbox=NO",
            "idle_session_timeout=600", "connect_from_port_20=NO", ""]))
    proc = subprocess.Popen(["vsftpd", conf])
    for _ in range(100):
        try:
            import socket
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    return proc, folder


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--daemon", help="zarn-dozi to run (default: BUILD_DIR/zarn-dozi)")
    parser.add_argument("--idle", type=int, default=10000)
    parser.add_argument("--vsftpd-idle", type=int, default=1000)
    parser.add_argument("--seconds", type=float, default=5)
    args = parser.parse_args()
    bench = os.path.join(args.build_dir, "bench", "zarn-connbench")
    zarn_harness.DAEMON = args.daemon or os.path.join(args.build_dir, "zarn-dozi")

    results = {}
    server = zarn_harness.Server({"IS_LOG": {"LK_DEBUG": 0, "LK_WARNINGS ": 0}})
    try:
        server.start()
        results["zarn"] = {c: rate(bench, server.port, c, args.seconds) for c in (1, 32)}
        results["zarn_idle"] = idle_pss(bench, server.port, server.proc.pid, args.idle)
    finally:
        server.cleanup()

    port = zarn_harness.free_port()
    vsftpd, folder = start_vsftpd(port)
    try:
        results["vsftpd"] = {c: rate(bench, port, c, args.seconds) for c in (1, 32)}
        results["vsftpd_idle"] = idle_pss(bench, port, vsftpd.pid, args.vsftpd_idle)
    finally:
        vsftpd.terminate()
        vsftpd.wait()
        shutil.rmtree(folder, ignore_errors=True)

    for name in ("zarn", "vsftpd"):
        for clients, (per_second, failed) in results[name].items():
            print(f"{name:7} rate clients={clients:2} per_second={per_second:9.1f} failed={failed}")
        before, during, per = results[name + "_idle"]
        count = args.idle if name == "zarn" else args.vsftpd_idle
        print(f"{name:7} idle connections={count} pss_before_kib={before} pss_during_kib={during} "
              f"per_session_kib={per:.2f}")
    for clients in (1, 32):
        print(f"ratio rate clients={clients}: {results['zarn'][clients][0] / results['vsftpd'][clients][0]:.1f}x")
    print(f"ratio memory per idle session: 1/{results['vsftpd_idle'][2] / results['zarn_idle'][2]:.1f}")


if __name__ == "__main__":
    main()
