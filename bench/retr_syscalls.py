#!/usr/bin/env python3
"""Counts the daemon's system calls per small download.

Usage: retr_syscalls.py BUILD_DIR [--daemon PATH] [--files 1000] [--size 4096] [--top 25] [--raw]

Starts zarn-dozi (as bench/run_xfer_bench.py configures it) on a tree of small files, logs in with
ftplib, switches to TYPE I once, then attaches `strace -f -c` to the daemon for N downloads (PASV,
RETR, data read to its end, 226) and prints the calls per download, in total and per call. No
timing: strace slows every call, so only the counts mean anything.
"""
import argparse
import ftplib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import zarn_harness  # noqa: E402

USER, PASSWORD = "bench", "bench4xfer"


def make_tree(top, files, size):
    root = os.path.join(top, "root")
    os.makedirs(os.path.join(root, "small"))
    block = bytes(range(256)) * (size // 256 + 1)
    for i in range(files):
        with open(os.path.join(root, "small", f"f{i:04d}.dat"), "wb") as f:
            f.write(block[:size])
    return root


def start_daemon(top, root, build, daemon):
    zarn_harness.DAEMON = daemon
    zarn_harness.ZARNCTL = os.path.join(build, "zarnctl")
    server = zarn_harness.Server({"Drives": {"D": top}, "IS_LOG": {"LK_DEBUG": 0, "LK_WARNINGS ": 0}})
    entry = {"path": "D:\\" + os.path.basename(root), "root": 1, "home": 1, "mapping": 1, "recursive": 1,
             "read": 1, "write": 1, "list": 1, "create": 1}
    server.import_accounts([
        {"kind": "Default", "name": "System", "paths": [
            {"path": " [default permissions]", "read": 0, "write": 0, "delete": 0, "create": 0,
             "remove": 0, "list": 0, "execute": 0}]},
        {"kind": "User", "name": USER, "password": PASSWORD, "password_type": 0, "class": "User",
         "paths": [entry]}])
    server.start()
    return server


def parse_summary(text):
    """strace -c's table: {syscall: calls}, and the total."""
    counts = {}
    total = 0
    for line in text.splitlines():
        fields = line.split()
        # % time, seconds, usecs/call, calls, [errors], syscall (or "total")
        if len(fields) < 5 or not re.match(r"^[\d.]+$", fields[0]):
            continue
        if fields[-1] == "total":
            total = int(fields[3])
        else:
            counts[fields[-1]] = int(fields[3])
    return counts, total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--daemon")
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--size", type=int, default=4096)
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--raw", action="store_true", help="print the calls themselves instead of counts")
    args = parser.parse_args()
    daemon = args.daemon or os.path.join(args.build, "zarn-dozi")
    top = tempfile.mkdtemp(prefix="zarn-retrsys-")
    server = None
    try:
        root = make_tree(top, args.files, args.size)
        server = start_daemon(top, root, args.build, daemon)
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", server.port, timeout=30)
        ftp.login(USER, PASSWORD)
        ftp.voidcmd("TYPE I")
        out = os.path.join(top, "strace.txt")
        mode = [] if args.raw else ["-c"]
        tracer = subprocess.Popen(["strace", "-f", *mode, "-o", out, "-p", str(server.proc.pid)],
                                  stderr=subprocess.DEVNULL)
        time.sleep(1.0)  # strace attaches to every thread before it counts
        received = 0
        for i in range(args.files):
            conn = ftp.transfercmd(f"RETR /small/f{i:04d}.dat")
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                received += len(data)
            conn.close()
            ftp.voidresp()
        time.sleep(0.5)
        tracer.send_signal(signal.SIGINT)
        tracer.wait(30)
        ftp.quit()
        if received != args.files * args.size:
            print(f"received {received} bytes, expected {args.files * args.size}", file=sys.stderr)
            return 1
        with open(out) as f:
            text = f.read()
        if args.raw:
            print(text, end="")
            return 0
        counts, total = parse_summary(text)
        print(f"{args.files} RETRs of {args.size} bytes: {total} system calls, {total / args.files:.1f} per RETR")
        for name, calls in sorted(counts.items(), key=lambda kv: -kv[1])[:args.top]:
            print(f"  {name:20s} {calls / args.files:6.2f}")
        return 0
    finally:
        if server:
            server.cleanup()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
