#!/usr/bin/env python3
"""Soak run: many concurrent FTP sessions for a long time against one daemon, then proof that
nothing was lost or leaked.

Usage: soak.py BUILD_DIR [--sessions 1000] [--minutes 10] [--think 2.0] [--seed N] [--daemon PATH]
               [--json FILE] [--keep]

The daemon runs in a temporary installation folder on a loopback port; drive D: is a temporary
tree with files to download (dl/), a folder to list (list/) and one for uploads (up/). Each
session comes from its own loopback address (127.1.x.y) and, until the time is up, visits the
server again and again: connect, log in, a random mix of LIST/NLST, downloads (whole or resumed
with REST), uploads of generated content, uploads interrupted by ABOR or by a dropped connection
and resumed later (SIZE, REST, STOR), downloads stopped by ABOR, by closing the data connection or
by dropping the whole session; then QUIT or an abrupt disconnect. One asyncio loop, raw sockets.

At the end (exit status 1 if any check fails):
- every upload the server confirmed holds exactly the bytes sent, every interrupted one a prefix
  of them, and no other file appeared;
- no transfer failed that the client did not cause (wrong reply, wrong bytes, a dropped
  connection, a timeout);
- the daemon's open descriptors are back to their idle count and it holds no TCP socket but its
  listener; a new session's greeting shows 0 users online ([$usersonline] in sysmsg0.txt);
- the daemon's resident memory grew by less than 5% between an early steady point (the median
  over a tenth of the run from 20% of it on, but not within its first 30 s) and the final one
  (the median over its last 10%);
- the log has one "logged out" line per connection the clients made, and a sanitizer build
  reported nothing on stderr; the daemon exits 0 on SIGTERM.
"""
import argparse
import asyncio
import json
import os
import random
import resource
import shutil
import signal
import socket
import statistics
import sys
import tempfile
import threading
import time
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import daemon_support as ds  # noqa: E402

IP_BIND_ADDRESS_NO_PORT = 24
MIB = 1 << 20
DOWNLOAD_SIZES = [0, 1, 100, 4095, 4096, 65536, 100000, 262144, MIB, 3 * MIB]
BIG_SIZE = 16 * MIB  # the file downloads are stopped in
UPLOAD_SIZES = [0, 1, 1000, 4096, 65536, 200000, 700000, MIB]
UPLOAD_WEIGHTS = [2, 3, 10, 10, 10, 6, 3, 2]
LIST_ENTRIES = 200
READ_BYTES = 256 * 1024
# The operations of a visit and their weights; a session with an interrupted upload resumes it
# first at four visits in ten.
OPERATIONS = {"list": 16, "download": 24, "download_rest": 10, "upload": 22, "upload_abor": 7, "upload_drop": 4,
              "download_abor": 6, "download_cancel": 5, "download_drop": 4}


def content(name, size):
    """The bytes uploaded under `name`: the same for every call, so a resume sends the rest."""
    return random.Random(name).randbytes(size)


class ServerFault(Exception):
    """The server did something a correct server would not: a failure the client did not cause."""


class ServerClosed(ServerFault):
    pass


# ---- connections ----

async def connect(source, port):
    """A stream connection from `source` (port chosen at connect, not by a search at bind)."""
    sock = socket.socket()
    sock.setblocking(False)
    try:
        sock.setsockopt(socket.SOL_IP, IP_BIND_ADDRESS_NO_PORT, 1)
        sock.bind((source, 0))
        await asyncio.get_running_loop().sock_connect(sock, ("127.0.0.1", port))
    except BaseException:
        sock.close()
        raise
    return await asyncio.open_connection(sock=sock, limit=1 << 16)


def drop(writer):
    """Closes a connection with a reset, as a client that crashed or lost its network would."""
    if writer is None or writer.is_closing():
        return
    sock = writer.get_extra_info("socket")
    if sock is not None:
        try:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
        except OSError:
            pass
    writer.transport.abort()


class Ctrl:
    def __init__(self, reader, writer):
        self.reader, self.writer = reader, writer

    async def reply(self):
        """(code, whole reply text) of the next reply."""
        lines = []
        while True:
            line = await self.reader.readline()
            if not line:
                raise ServerClosed(f"control connection closed after {b''.join(lines)!r}")
            lines.append(line)
            if len(line) >= 4 and line[:3].isdigit() and line[3:4] == b" ":
                return int(line[:3]), b"".join(lines).decode("latin-1")

    async def cmd(self, line):
        self.writer.write(line.encode("latin-1") + b"\r\n")
        return await self.reply()

    async def expect(self, line, code):
        got, text = await self.cmd(line)
        if got != code:
            raise ServerFault(f"{line.split()[0]}: expected {code}, got {text.strip()!r}")
        return text

    async def expect_reply(self, code, what):
        got, text = await self.reply()
        if got != code:
            raise ServerFault(f"{what}: expected {code}, got {text.strip()!r}")
        return text


async def read_compare(reader, expected, limit=None):
    """Reads the data connection to its end (or `limit` bytes) comparing it with `expected`;
    returns the number of bytes read."""
    view = memoryview(expected)
    pos = 0
    while limit is None or pos < limit:
        chunk = await reader.read(READ_BYTES)
        if not chunk:
            break
        if view[pos:pos + len(chunk)] != chunk:
            raise ServerFault(f"data differs from the file within bytes {pos}..{pos + len(chunk)}")
        pos += len(chunk)
    return pos


async def read_all(reader):
    chunks = []
    while True:
        chunk = await reader.read(READ_BYTES)
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


# ---- one session ----

class Session:
    def __init__(self, run, number):
        self.run = run
        self.number = number
        self.source = "127.0.0.1" if run.one_address else f"127.1.{number // 250}.{number % 250 + 1}"
        self.rng = random.Random(run.seed * 1000003 + number)
        self.pending = []  # interrupted uploads to resume
        self.uploads = 0

    async def live(self):
        await asyncio.sleep(self.rng.uniform(0, self.run.ramp_seconds))
        while not self.run.stopping:
            await self.visit()
            if not self.run.stopping:
                await asyncio.sleep(self.rng.uniform(0, self.run.think))

    async def visit(self, operations=None):
        """One connection: log in, some operations (random ones unless given), QUIT or a dropped
        connection. A failure ends the visit and counts against the server."""
        run = self.run
        ctrl = None
        current = "login"
        try:
            async with asyncio.timeout(run.op_timeout):
                ctrl = await self.log_in()
            for current in operations or self.choose_operations():
                if run.stopping and operations is None:
                    break
                started = time.monotonic()
                async with asyncio.timeout(run.op_timeout):
                    dropped = await getattr(self, "op_" + current)(ctrl)
                run.done[current] += 1
                run.op_seconds.append(time.monotonic() - started)
                if dropped:
                    return
                if operations is None:
                    await asyncio.sleep(self.rng.uniform(0, run.think))
            current = "quit"
            async with asyncio.timeout(run.op_timeout):
                await self.leave(ctrl, politely=run.stopping or operations is not None or self.rng.random() < 0.85)
        except TimeoutError:
            run.fail(current, "timed out")
        except ServerFault as e:
            run.fail(current, str(e))
        except OSError as e:
            run.fail(current, f"{type(e).__name__}: {e}")
        finally:
            if ctrl is not None:
                drop(ctrl.writer)

    async def log_in(self):
        run = self.run
        started = time.monotonic()
        ctrl = Ctrl(*await connect(self.source, run.port))
        run.connects += 1
        await ctrl.expect_reply(220, "greeting")
        run.greeting_waits.append(time.monotonic() - started)
        await ctrl.expect(f"USER {ds.USER}", 331)
        run.passwords += 1
        await ctrl.expect(f"PASS {ds.PASSWORD}", 230)
        run.logins += 1
        await ctrl.expect("TYPE I", 200)
        return ctrl

    async def leave(self, ctrl, politely):
        if not politely:
            drop(ctrl.writer)
            self.run.done["disconnect"] += 1
            return
        await ctrl.expect("QUIT", 221)
        if await ctrl.reader.read(1):
            raise ServerFault("QUIT: data after the 221 reply")
        self.run.done["quit"] += 1

    def choose_operations(self):
        count = self.rng.randint(1, 10)
        names = list(OPERATIONS)
        chosen = self.rng.choices(names, weights=[OPERATIONS[n] for n in names], k=count)
        if self.pending and self.rng.random() < 0.4:
            chosen[0] = "resume"
        return chosen

    async def passive(self, ctrl):
        text = await ctrl.expect("PASV", 227)
        numbers = text[text.index("(") + 1:text.index(")")].split(",")
        return await connect(self.source, int(numbers[4]) * 256 + int(numbers[5]))

    # ---- operations: each returns True when it dropped the whole session ----

    async def op_list(self, ctrl):
        verb = self.rng.choice(["LIST", "NLST"])
        reader, writer = await self.passive(ctrl)
        try:
            await ctrl.expect(f"{verb} /list", 150)
            body = await read_all(reader)
        finally:
            drop(writer)
        await ctrl.expect_reply(226, verb)
        lines = body.decode("latin-1").splitlines()
        names = {line.split()[-1] for line in lines if line.strip() and not line.startswith("total ")}
        if names != self.run.list_names:
            raise ServerFault(f"{verb}: {len(names)} names instead of {len(self.run.list_names)}")

    async def download(self, ctrl, name, offset=0):
        reader, writer = await self.passive(ctrl)
        try:
            if offset:
                await ctrl.expect(f"REST {offset}", 350)
            await ctrl.expect(f"RETR /dl/{name}", 150)
            body = self.run.downloads[name]
            got = await read_compare(reader, memoryview(body)[offset:])
        finally:
            drop(writer)
        await ctrl.expect_reply(226, "RETR")
        if got != len(body) - offset:
            raise ServerFault(f"RETR: {got} bytes of {len(body) - offset}")

    async def op_download(self, ctrl):
        await self.download(ctrl, self.rng.choice(self.run.download_names))

    async def op_download_rest(self, ctrl):
        name = self.rng.choice([n for n in self.run.download_names if len(self.run.downloads[n]) >= 2])
        await self.download(ctrl, name, self.rng.randint(1, len(self.run.downloads[name]) - 1))

    async def start_big_download(self, ctrl):
        reader, writer = await self.passive(ctrl)
        await ctrl.expect("RETR /dl/big.bin", 150)
        await read_compare(reader, self.run.downloads["big.bin"], limit=self.rng.randint(1, 4) * 65536)
        return reader, writer

    async def op_download_abor(self, ctrl):
        reader, writer = await self.start_big_download(ctrl)
        try:
            await self.abort(ctrl)
        finally:
            drop(writer)

    async def op_download_cancel(self, ctrl):
        """Closes the data connection mid-transfer: 426 (226 when the file was all sent already)."""
        reader, writer = await self.start_big_download(ctrl)
        drop(writer)
        code, text = await ctrl.reply()
        if code not in (426, 226):
            raise ServerFault(f"RETR cancelled: got {text.strip()!r}")

    async def op_download_drop(self, ctrl):
        reader, writer = await self.start_big_download(ctrl)
        drop(writer)
        drop(ctrl.writer)
        return True

    async def abort(self, ctrl):
        """ABOR: a 426 or the transfer's own 226 may come first; the last reply says it is done."""
        ctrl.writer.write(b"ABOR\r\n")
        for _ in range(3):
            code, text = await ctrl.reply()
            if code == 226 and "Abort successful" in text:
                return
            if code not in (426, 226):
                break
        raise ServerFault(f"ABOR: got {text.strip()!r}")

    def new_upload(self, interrupted):
        name = f"s{self.number:04d}_{self.uploads:05d}.bin"
        self.uploads += 1
        sizes = UPLOAD_SIZES[4:] if interrupted else UPLOAD_SIZES
        size = self.rng.choices(sizes, weights=UPLOAD_WEIGHTS[-len(sizes):])[0]
        record = {"size": size, "sent": 0, "state": "started"}
        self.run.uploads[name] = record
        return name, record

    async def op_upload(self, ctrl):
        name, record = self.new_upload(False)
        data = content(name, record["size"])
        reader, writer = await self.passive(ctrl)
        try:
            await ctrl.expect(f"STOR /up/{name}", 150)
            record["sent"] = len(data)
            writer.write(data)
            await writer.drain()
            writer.close()
            await writer.wait_closed()
        finally:
            drop(writer)
        await ctrl.expect_reply(226, "STOR")
        record["state"] = "complete"
        if self.rng.random() < 0.2:
            await ctrl.expect(f"SIZE /up/{name}", 213)

    async def interrupted_upload(self, ctrl):
        name, record = self.new_upload(True)
        data = content(name, record["size"])
        cut = self.rng.randint(0, len(data) - 1)
        reader, writer = await self.passive(ctrl)
        await ctrl.expect(f"STOR /up/{name}", 150)
        record["state"] = "partial"
        record["sent"] = cut
        self.pending.append(name)
        writer.write(data[:cut])
        await writer.drain()
        return writer

    async def op_upload_abor(self, ctrl):
        writer = await self.interrupted_upload(ctrl)
        try:
            await self.abort(ctrl)
        finally:
            drop(writer)

    async def op_upload_drop(self, ctrl):
        writer = await self.interrupted_upload(ctrl)
        drop(writer)
        drop(ctrl.writer)
        self.run.uploads[self.pending[-1]]["dropped"] = True
        return True

    async def op_resume(self, ctrl):
        """SIZE, REST, STOR of the rest. A file still held by the dropped connection of an earlier
        visit (453) is tried again later."""
        name = self.pending.pop(0)
        record = self.run.uploads[name]
        code, text = await ctrl.cmd(f"SIZE /up/{name}")
        if code not in (213, 550):
            raise ServerFault(f"SIZE: got {text.strip()!r}")
        held = int(text.split()[1]) if code == 213 else 0
        if held > record["sent"]:
            raise ServerFault(f"SIZE: the server holds {held} bytes of an upload cut at {record['sent']}")
        data = content(name, record["size"])
        reader, writer = await self.passive(ctrl)
        try:
            if held:
                await ctrl.expect(f"REST {held}", 350)
            code, text = await ctrl.cmd(f"STOR /up/{name}")
            if code == 453 and record.get("dropped"):
                self.pending.append(name)
                self.run.resume_busy += 1
                return
            if code != 150:
                raise ServerFault(f"STOR (resume at {held}): got {text.strip()!r}")
            record["sent"] = len(data)
            writer.write(memoryview(data)[held:])
            await writer.drain()
            writer.close()
            await writer.wait_closed()
        finally:
            drop(writer)
        await ctrl.expect_reply(226, "STOR (resume)")
        record["state"] = "complete"
        record["resumed_at"] = held


# ---- the run ----

class Run:
    def __init__(self, args, port, tree):
        self.seed = args.seed
        self.port = port
        self.think = args.think
        self.one_address = args.reverse_dns
        self.op_timeout = args.op_timeout
        self.ramp_seconds = min(30.0, args.minutes * 6)
        self.downloads = tree["downloads"]
        self.download_names = sorted(n for n in self.downloads if n != "big.bin")
        self.list_names = tree["list_names"]
        self.stopping = False
        self.connects = self.passwords = self.logins = self.resume_busy = 0
        self.done = Counter()
        self.failures = Counter()
        self.failure_samples = []
        self.uploads = {}
        self.greeting_waits = []  # seconds from connect to the end of the greeting
        self.op_seconds = []

    def fail(self, operation, reason):
        self.failures[operation] += 1
        if len(self.failure_samples) < 50:
            self.failure_samples.append(f"{operation}: {reason}")

    async def warm_up(self):
        """Every operation once, so that whatever the server opens once and keeps is open before
        its idle descriptors are counted."""
        session = Session(self, 999999)
        session.source = "127.0.0.1" if self.one_address else "127.1.250.1"
        await session.visit(["list", "download", "download_rest", "upload", "upload_abor", "resume",
                             "download_abor", "download_cancel"])
        await session.visit(["download_drop"])

    async def soak(self, sessions, seconds, sampler):
        tasks = [asyncio.create_task(Session(self, n).live()) for n in range(sessions)]
        sampling = asyncio.create_task(sampler.loop(self))
        await asyncio.sleep(seconds)
        self.stopping = True
        sampler.load_ended = time.monotonic()
        done, late = await asyncio.wait(tasks, timeout=self.op_timeout * 3)
        for task in late:
            task.cancel()
        if late:
            self.fail("end", f"{len(late)} sessions did not end")
        sampling.cancel()


class NoopProbe(threading.Thread):
    """A logged-in session on a thread of its own that sends NOOP every second: the server's answer
    time, apart from the client's busy event loop."""

    def __init__(self, port, source):
        super().__init__(daemon=True)
        self.port = port
        self.source = source
        self.times = []
        self.stop = threading.Event()

    def run(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=120,
                                      source_address=(self.source, 0)) as s:
            f = s.makefile("rb")

            def reply():
                while True:
                    line = f.readline()
                    if not line or line[3:4] == b" ":
                        return line
            reply()
            for line in (f"USER {ds.USER}", f"PASS {ds.PASSWORD}"):
                s.sendall(line.encode() + b"\r\n")
                reply()
            while not self.stop.wait(1.0):
                started = time.monotonic()
                s.sendall(b"NOOP\r\n")
                if not reply().startswith(b"200 "):
                    return
                self.times.append(time.monotonic() - started)
            s.sendall(b"QUIT\r\n")
            reply()


class Sampler:
    """Once a second: the daemon's resident memory, descriptors and CPU, the client's CPU."""

    def __init__(self, pid):
        self.pid = pid
        self.samples = []
        self.started = time.monotonic()
        self.load_ended = None

    async def loop(self, run):
        while True:
            usage = resource.getrusage(resource.RUSAGE_SELF)
            self.samples.append({
                "t": round(time.monotonic() - self.started, 1), "rss_kib": ds.rss_kib(self.pid),
                "fds": len(ds.open_descriptors(self.pid)), "server_cpu": ds.cpu_seconds(self.pid),
                "client_cpu": usage.ru_utime + usage.ru_stime, "ops": sum(run.done.values()),
                "connects": run.connects})
            await asyncio.sleep(1)

    def rss_window(self, start, end):
        """Median resident memory over a fraction [start, end) of the load."""
        length = (self.load_ended or time.monotonic()) - self.started
        values = [s["rss_kib"] for s in self.samples if start * length <= s["t"] < end * length]
        return statistics.median(values) if values else 0


# ---- setup and checks ----

def make_tree(top):
    root = os.path.join(top, "root")
    for sub in ("dl", "list", "up"):
        os.makedirs(os.path.join(root, sub))
    downloads = {}
    for i, size in enumerate(DOWNLOAD_SIZES):
        downloads[f"d{i:02d}_{size}.bin"] = content(f"download {i}", size)
    downloads["big.bin"] = content("big", BIG_SIZE)
    for name, body in downloads.items():
        with open(os.path.join(root, "dl", name), "wb") as f:
            f.write(body)
    list_names = {f"entry_{i:04d}.txt" for i in range(LIST_ENTRIES)}
    for name in list_names:
        open(os.path.join(root, "list", name), "wb").close()
    return {"root": root, "downloads": downloads, "list_names": list_names}


def check_uploads(run, root):
    """Problems of the upload folder against what the clients sent."""
    problems = []
    folder = os.path.join(root, "up")
    present = set(os.listdir(folder))
    for name in sorted(present - set(run.uploads)):
        problems.append(f"{name}: a file no client uploaded")
    states = Counter()
    for name, record in run.uploads.items():
        states[record["state"]] += 1
        path = os.path.join(folder, name)
        held = b""
        if name in present:
            with open(path, "rb") as f:
                held = f.read()
        elif record["state"] == "complete":
            problems.append(f"{name}: confirmed upload missing")
            continue
        sent = content(name, record["size"])[:record["sent"]]
        if record["state"] == "complete" and held != sent:
            problems.append(f"{name}: {len(held)} bytes differ from the {len(sent)} sent")
        if record["state"] != "complete" and held != sent[:len(held)]:
            problems.append(f"{name}: interrupted upload is not a prefix of what was sent ({len(held)} bytes)")
    return problems, states


def spread(values):
    values = sorted(values) or [0]
    return {"median": round(statistics.median(values), 3), "p99": round(values[int(len(values) * 0.99)], 3),
            "max": round(values[-1], 3)}


def wait_for(condition, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.5)
    return condition()


def greeting_users_online(port):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.settimeout(30)
        data = b""
        while b"\r\n220 " not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        s.sendall(b"QUIT\r\n")
        text = data.decode("latin-1")
    for line in text.splitlines():
        if "Users online:" in line:
            return int(line.rsplit(":", 1)[1])
    return None


def daemon_env():
    env = dict(os.environ)
    # A sanitizer build keeps freed memory in quarantine and in its allocator's caches: without these
    # options that would count as growth of resident memory.
    extra = "quarantine_size_mb=0:allocator_release_to_os_interval_ms=500"
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), extra]))
    return env


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--daemon")
    parser.add_argument("--sessions", type=int, default=1000)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--think", type=float, default=2.0, help="longest pause between operations, seconds")
    parser.add_argument("--op-timeout", type=float, default=180)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--reverse-dns", action="store_true",
                        help="the server looks up every caller's name (all sessions then come from 127.0.0.1, "
                             "which the hosts file answers)")
    parser.add_argument("--debug-log", action="store_true", help="the server logs its debug lines too")
    parser.add_argument("--json")
    parser.add_argument("--keep", action="store_true", help="keep the folders (printed) for inspection")
    args = parser.parse_args()

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    ds.use_build(args.build_dir, args.daemon)
    top = tempfile.mkdtemp(prefix="zarn-soak-")
    tree = make_tree(top)
    sections = {"IS_LOG": {"LK_DEBUG": 1 if args.debug_log else 0}}
    if args.reverse_dns:
        sections["Options Tab"] = {"Reverse DNS Lookup": 1}
    server = ds.make_server(top, sections)
    try:
        return soak(args, server, tree)
    finally:
        if server.proc and server.proc.poll() is None:
            server.proc.kill()
            server.proc.wait()
        if args.keep:
            print(f"kept: {server.dir} {top}")
        else:
            shutil.rmtree(server.dir, ignore_errors=True)
            shutil.rmtree(top, ignore_errors=True)


def soak(args, server, tree):
    server.import_accounts(ds.account_records("root"))
    with open(server.path("sysmsg0.txt"), "w") as f:
        f.write("Users online: [$usersonline]\n")
    ds.start_daemon(server, daemon_env())
    pid = server.proc.pid
    run = Run(args, server.port, tree)
    asyncio.run(run.warm_up())
    warm_up_connects = run.connects
    time.sleep(2)
    idle_fds = ds.open_descriptors(pid)
    idle_rss = ds.rss_kib(pid)
    idle_threads = ds.thread_count(pid)
    print(f"seed {args.seed}; daemon pid {pid}, {len(idle_fds)} descriptors and {idle_rss} KiB resident when idle;"
          f" {args.sessions} sessions for {args.minutes} min", flush=True)

    overflows = ds.listen_overflows()
    load_before = os.getloadavg()[0]
    sampler = Sampler(pid)
    probe = NoopProbe(server.port, "127.0.0.1" if args.reverse_dns else "127.1.250.2")
    probe.start()
    asyncio.run(run.soak(args.sessions, args.minutes * 60, sampler))
    probe.stop.set()
    probe.join(60)
    load_seconds = sampler.load_ended - sampler.started
    overflows = ds.listen_overflows() - overflows

    if server.proc.poll() is not None:
        # A sanitizer that halts on its first report ends the daemon: nothing else can be judged.
        print(f"FAILED: the daemon ended during the run with {server.proc.returncode}; "
              f"{sum(run.failures.values())} failed operations", flush=True)
        for line in ds.read_text(server.path("daemon.err")).splitlines()[:60]:
            print(line)
        return 1
    checks = {}
    checks["no failed operation"] = not run.failures and run.done["list"] > 0
    # Listing workers are started under load and stay until shutdown, each with its own wake-up
    # descriptor; anything else beyond the idle set is a leak.
    def extra_descriptors():
        extra = Counter(ds.open_descriptors(pid).values()) - Counter(idle_fds.values())
        extra["anon_inode:[eventfd]"] -= ds.thread_count(pid) - idle_threads
        return +extra
    fds_back = wait_for(lambda: not extra_descriptors(), 60)
    end_fds = ds.open_descriptors(pid)
    extra_fds, end_threads = dict(extra_descriptors()), ds.thread_count(pid)
    checks["descriptors back to the idle count"] = fds_back
    sockets = ds.tcp_sockets_of(pid)
    checks["only the listener left"] = sockets == [(server.port, "LISTEN")]
    users_online = greeting_users_online(server.port)
    checks["0 users online"] = users_online == 0
    # The early point: a tenth of the run from 20% of it on, but not within the first 30 s, while
    # the allocators still grow to the load's peaks.
    early_start = max(0.2, min(0.5, 30 / max(load_seconds, 1)))
    early = sampler.rss_window(early_start, early_start + 0.1)
    final = sampler.rss_window(0.9, 1.0)
    growth = (final - early) / early if early else 1.0
    checks["resident memory grew < 5%"] = growth < 0.05
    end_rss = ds.rss_kib(pid)

    exit_code = server.stop(timeout=60)
    checks["exit 0 on SIGTERM"] = exit_code == 0
    reports = ds.sanitizer_reports(server)
    checks["no sanitizer report"] = not reports
    log = server.log_text()
    lines = log.splitlines()
    logged_out = sum(1 for line in lines if line.endswith(" logged out"))
    logged_in = sum(1 for line in lines if line.endswith(" logged in"))
    connects = run.connects + 3  # and the start-up check, the NOOP probe and the greeting probe
    checks["one logged-out line per connection"] = logged_out == connects
    # The NOOP probe logged in too.
    checks["logged-in lines match the logins"] = run.logins + 1 <= logged_in <= run.passwords + 1
    problems, states = check_uploads(run, tree["root"])
    checks["uploads hold what was sent"] = not problems
    errors = Counter(line[24:].split(" cntr ")[-1].split(" data ")[-1][:100]
                     for line in lines if line.startswith("[E "))

    last = sampler.samples[-1] if sampler.samples else {}
    result = {
        "seed": args.seed, "sessions": args.sessions, "minutes": args.minutes, "think_s": args.think,
        "host_load_1min": [round(load_before, 1), round(os.getloadavg()[0], 1)],
        "load_seconds": round(load_seconds, 1), "connections": run.connects - warm_up_connects,
        "logins": run.logins, "operations": dict(run.done), "failures": dict(run.failures),
        "failure_samples": run.failure_samples, "resume_busy": run.resume_busy,
        "greeting_wait_s": spread(run.greeting_waits), "operation_s": spread(run.op_seconds),
        "noop_answer_s": spread(probe.times), "listen_overflows_host": overflows,
        "upload_states": dict(states), "upload_problems": problems[:50],
        "idle_fds": len(idle_fds), "end_fds": len(end_fds), "extra_fds": extra_fds,
        "threads_idle": idle_threads, "threads_end": end_threads, "tcp_sockets_left": sockets,
        "users_online_after": users_online, "rss_idle_kib": idle_rss, "rss_early_kib": early,
        "rss_final_kib": final, "rss_growth": round(growth, 4), "rss_after_kib": end_rss,
        "rss_peak_kib": max((s["rss_kib"] for s in sampler.samples), default=0),
        "fds_peak": max((s["fds"] for s in sampler.samples), default=0),
        "server_cpu_s": round(last.get("server_cpu", 0), 1), "client_cpu_s": round(last.get("client_cpu", 0), 1),
        "log_logged_out": logged_out, "log_logged_in": logged_in, "log_errors": dict(errors.most_common(20)),
        "sanitizer_reports": reports[:20], "exit_code": exit_code, "checks": checks,
    }
    print(json.dumps(result, indent=1))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({**result, "samples": sampler.samples}, f, indent=1)
    failed = [name for name, ok in checks.items() if not ok]
    print("FAILED: " + ", ".join(failed) if failed else "all checks passed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main())
