"""The passive port range ("PASV Port Range"): the ports PASV announces and listens on, a range that
runs out (alone and with "Firewall IP"), and ranges the server cannot use."""
import random
import socket
import unittest

from test_transfer_commands import TransferTestCase, pasv_address, read_all

REFUSED = b"425 Can't open passive connection.\r\n"
EXHAUSTED_LOG = ("CUserLSock::Prepere(): Create() failed.: "
                 "WSAEADDRINUSE   An attempt has been made to listen on an address in use.")
DEFAULT_PORTS = range(32768, 61000)


def free_ports(count):
    """`count` consecutive ports below the kernel's ephemeral ports that nothing listens on now."""
    while True:
        low = random.randrange(20000, 32000 - count)
        try:
            for port in range(low, low + count):
                with socket.socket() as s:
                    s.bind(("127.0.0.1", port))
            return low, low + count - 1
        except OSError:
            continue


class PassiveRangeCase(TransferTestCase):
    size = 4
    firewall_ip = ""

    def make_tree(self):
        self.put("ftp/pub/a.bin", b"range bytes")

    def ini_sections(self):
        self.low, self.high = free_ports(self.size)
        sections = super().ini_sections()
        sections["Options Tab"]["PASV Port Range"] = f"{self.low}-{self.high}"
        if self.firewall_ip:
            sections["Options Tab"]["Firewall IP"] = self.firewall_ip
        return sections

    def pasv_port(self, client, address="127,0,0,1"):
        reply = client.cmd("PASV")
        self.assertTrue(reply.startswith(b"227 Entering Passive Mode (" + address.encode() + b","), reply)
        port = pasv_address(reply)[1]
        self.assertIn(port, range(self.low, self.high + 1))
        return port

    def retr_on(self, client, port):
        with socket.create_connection(("127.0.0.1", port), timeout=10) as data:
            self.assertTrue(client.cmd("RETR /pub/a.bin").startswith(b"150 "))
            self.assertEqual(read_all(data), b"range bytes")
        self.assertEqual(client.reply(), b"226 Transfer finished successfully. Data connection closed.\r\n")


class PortsComeFromTheRange(PassiveRangeCase):
    def test_round_robin_within_the_range(self):
        client = self.login()
        ports = [self.pasv_port(client) for _ in range(2 * self.size)]
        for previous, port in zip(ports, ports[1:]):
            self.assertEqual(port, self.low if previous == self.high else previous + 1)
        self.assertEqual(ports[:self.size], ports[self.size:])
        # The port of the last PASV takes the transfer.
        self.retr_on(client, ports[-1])


class OnePortRange(PassiveRangeCase):
    size = 1

    def test_second_listener_refused_until_the_first_transfer_ends(self):
        first, second = self.login(), self.login()
        port = self.pasv_port(first)
        self.assertEqual(port, self.low)
        self.assertEqual(second.cmd("PASV"), REFUSED)
        self.assertTrue(self.server.wait_log(EXHAUSTED_LOG))
        self.retr_on(first, port)
        # The same port again, although the last connection on it is still closing.
        self.assertEqual(self.pasv_port(second), port)
        self.retr_on(second, port)


class ExhaustedRangeBehindFirewall(PassiveRangeCase):
    size = 3
    firewall_ip = "192.0.2.7"

    def test_every_port_held_then_refused_with_the_firewall_address(self):
        clients = [self.login() for _ in range(self.size + 1)]
        held = [self.pasv_port(c, "192,0,2,7") for c in clients[:self.size]]
        self.assertEqual(set(held), set(range(self.low, self.high + 1)))
        self.assertEqual(clients[-1].cmd("PASV"), REFUSED)
        self.assertTrue(self.server.wait_log(EXHAUSTED_LOG))
        # A transfer still runs on a held port; its end frees the port for the waiting client.
        self.retr_on(clients[0], held[0])
        self.assertEqual(self.pasv_port(clients[-1], "192,0,2,7"), held[0])


class UnusableRange(TransferTestCase):
    """Each range the server cannot use is named in the log at start and ignored: passive ports
    come from the server's own choice and transfers work."""
    text = ""
    problem = ""

    def make_tree(self):
        self.put("ftp/pub/a.bin", b"range bytes")

    def ini_sections(self):
        sections = super().ini_sections()
        sections["Options Tab"]["PASV Port Range"] = self.text
        return sections

    def test_logged_and_ignored(self):
        self.assertTrue(self.server.wait_log(
            f'PASV Port Range "{self.text.format(port=self.server.port)}" ignored: '
            f'{self.problem.format(port=self.server.port)}. Passive ports are chosen from 32768-60999.'),
            self.server.log_text())
        client = self.login()
        data = self.passive(client)
        self.assertIn(data.getpeername()[1], DEFAULT_PORTS)
        self.assertTrue(client.cmd("RETR /pub/a.bin").startswith(b"150 "))
        self.assertEqual(read_all(data), b"range bytes")
        self.assertEqual(client.reply(), b"226 Transfer finished successfully. Data connection closed.\r\n")


BAD_RANGES = [
    ("Reversed", "30999-30000", "the first port is above the last"),
    ("ZeroPort", "0-100", "ports lie within 1-65535"),
    ("BeyondHighest", "60000-70000", "ports lie within 1-65535"),
    ("OneNumber", "30000", "it is not two port numbers LOW-HIGH"),
    ("NoHigh", "30000-", "it is not two port numbers LOW-HIGH"),
    ("HoldsControlPort", "1-65535", "it holds the control port {port}"),
]
for _name, _text, _problem in BAD_RANGES:
    globals()["Unusable" + _name] = type("Unusable" + _name, (UnusableRange,), {"text": _text, "problem": _problem})
del UnusableRange

if __name__ == "__main__":
    unittest.main()
