"""The daemon at its descriptor limit: the socket limit it computes from the limit at start, the
share of it that connections waiting for their login may take, the data connections one session
may hold, and the listener at the very limit, which must close the callers it cannot take instead
of spinning."""
import os
import re
import socket
import subprocess
import time
import unittest

from login_support import LOGGED_IN, LoginTestCase
from test_transfer_commands import TransferTestCase
from zarn_harness import CtrlClient, Server

NO_MORE_USERS = b"421- No more users allowed.\r\n421 Control connection closed.\r\n"
REFUSED_LINE = re.compile(r"OnAccept\(\): Accept\(\) failed, (\d+) connections refused: WSAEMFILE")


def cpu_seconds(pid):
    """User and system CPU time the process has used."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


class SocketLimit(LoginTestCase):
    # (64 / 2) - 2 = 30 sessions, at most 15 of them waiting for their login.
    nofile = 64
    sections = {"Options Tab": {"Max Prelogin Connections Per IP": 0}}

    def prepare(self):
        self.import_accounts([{"kind": "User", "name": "bob", "password": "pw", "class": "User",
                               "paths": [self.root()]}])

    def assertRefused(self, log_text):
        client = self.connect()
        self.assertEqual(client.greeting, NO_MORE_USERS)
        self.assertTrue(client.is_closed())
        self.assertLogged("prelogin  cntr " + log_text)

    def test_sessions_beyond_the_socket_limit_and_waiting_ones_beyond_half_of_it_are_refused(self):
        self.assertLogged("00001 prelogin  cntr User from 127.0.0.1 logged out")  # the harness's probe
        users = []
        for _ in range(16):
            users.append(self.connect())
            self.assertEqual(users[-1].login("bob", "pw"), LOGGED_IN)
        waiting = [self.connect() for _ in range(14)]
        self.assertRefused("Socket limit of 30 users reached. Access denied.")
        for client in users[:5]:
            client.close()
        self.assertLogged("00006 bob  cntr User from 127.0.0.1 logged out")
        waiting.append(self.connect())
        self.assertRefused("Prelogin limit of 15 connections reached. Access denied.")
        self.assertEqual(waiting[0].login("bob", "pw"), LOGGED_IN)
        self.assertEqual(self.connect().command(b"NOOP\r\n"), b"200 Command okay.\r\n")


class DescriptorExhaustion(unittest.TestCase):
    def setUp(self):
        self.server = Server({"Options Tab": {"Max Prelogin Connections Per IP": 0}})
        self.addCleanup(self.server.cleanup)
        self.server.start(nofile=256)
        self.pid = self.server.proc.pid
        self.sockets = []
        self.addCleanup(self.close_sockets)

    def close_sockets(self):
        for s in self.sockets:
            s.close()

    def caller(self):
        s = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        self.sockets.append(s)
        return s

    def refused_counts(self):
        return [int(n) for n in REFUSED_LINE.findall(self.server.log_text())]

    def test_listener_at_the_limit_closes_callers_without_spinning_and_recovers(self):
        self.assertTrue(self.server.wait_log("00001 prelogin  cntr User from 127.0.0.1 logged out"))
        # Room for three more descriptors: three callers are greeted, the rest find none.
        limit = open_descriptors(self.pid) + 3
        subprocess.run(["prlimit", f"--pid={self.pid}", f"--nofile={limit}:{limit}"], check=True, timeout=30)
        greeted = [CtrlClient(self.server.port) for _ in range(3)]
        for client in greeted:
            self.assertTrue(client.reply().startswith(b"220"))
        flood = [self.caller() for _ in range(20)]
        before = cpu_seconds(self.pid)
        time.sleep(2)
        self.assertLess(cpu_seconds(self.pid) - before, 0.25, "the daemon spins on the waiting callers")
        for s in flood:
            self.assertEqual(s.recv(4096), b"421 Server is out of resources. Control connection closed.\r\n")
            self.assertEqual(s.recv(4096), b"")
        # With descriptors free again the log is written, one line a second for the whole flood.
        for client in greeted:
            client.close()
        deadline = time.time() + 10
        while sum(self.refused_counts()) < 20 and time.time() < deadline:
            time.sleep(0.2)
        self.assertEqual(sum(self.refused_counts()), 20, self.refused_counts())
        self.assertLessEqual(len(self.refused_counts()), 4)
        client = CtrlClient(self.server.port)
        self.assertTrue(client.reply().startswith(b"220"))
        self.assertEqual(client.cmd("NOOP"), b"200 Command okay.\r\n")
        client.close()


class DataSocketsPerSession(TransferTestCase):
    def make_tree(self):
        with open(self.host("ftp/pub/huge.bin"), "wb") as f:
            f.truncate(64 * 1024 * 1024)  # more than the socket buffers of a client that never reads

    def stalled_downloads(self, client, count):
        for _ in range(count):
            self.passive(client)
            self.assertTrue(client.cmd("RETR /pub/huge.bin").startswith(b"150 "))

    def test_a_fifth_data_connection_is_refused_until_the_transfers_end(self):
        client = self.login()
        self.stalled_downloads(client, 4)
        self.assertEqual(client.cmd("PASV"), b"425 Can't open passive connection.\r\n")
        self.assertLogged("OnPasv(): Limit of 4 data connections per session reached.")
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            self.assertEqual(client.cmd(f"PORT 127,0,0,1,{port >> 8},{port & 255}"), b"200 Port command okay.\r\n")
            self.assertEqual(client.cmd("RETR /pub/huge.bin"), b"425 Can't open data connection.\r\n")
        self.assertLogged("GetSockForXmit(): Limit of 4 data connections per session reached.")
        abort = client.cmd("ABOR")
        while not abort.startswith(b"226 "):
            abort = client.reply()
        data = self.passive(client)
        self.assertTrue(client.cmd("RETR /pub/readme.txt").startswith(b"150 "))
        self.assertTrue(data.recv(4096).startswith(b"hello, world"))


if __name__ == "__main__":
    unittest.main()
