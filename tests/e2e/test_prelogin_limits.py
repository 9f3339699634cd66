"""Connections that have not logged in: they do not count against the login limits, and they are
capped per client address ("Max Prelogin Connections Per IP", default 10), so a crowd of silent
connections cannot lock the users out."""
import unittest

from login_support import LOGGED_IN, LoginTestCase

NO_MORE_ON_IP = b"421- No more users allowed on your IP.\r\n421 Control connection closed.\r\n"


class PreloginTestCase(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "pw", "class": "User", "max_logins_ip": 2,
             "paths": [self.root()]},
        ])

    def assertRefused(self, source):
        client = self.connect(source)
        self.assertEqual(client.greeting, NO_MORE_ON_IP)
        self.assertTrue(client.is_closed())


class SilentConnections(PreloginTestCase):
    def test_fifty_silent_connections_do_not_lock_out_a_login(self):
        # Five addresses with ten each: as many as the 50 users allowed, none of them logged in.
        for n in range(2, 7):
            for _ in range(10):
                self.connect(f"127.0.0.{n}")
        self.assertEqual(self.connect().login("bob", "pw"), LOGGED_IN)

    def test_logins_per_address_count_only_users(self):
        for _ in range(5):
            self.connect("127.0.0.2")
        self.assertEqual(self.connect("127.0.0.2").login("bob", "pw"), LOGGED_IN)
        self.assertEqual(self.connect("127.0.0.2").login("bob", "pw"), LOGGED_IN)
        third = self.connect("127.0.0.2")
        third.send(b"USER bob\r\n")
        self.assertEqual(third.closed_after(), NO_MORE_ON_IP)


class DefaultCapPerAddress(PreloginTestCase):
    def test_the_eleventh_waiting_connection_from_one_address_is_refused(self):
        waiting = [self.connect("127.0.0.2") for _ in range(10)]
        self.assertRefused("127.0.0.2")
        self.assertLogged("prelogin  cntr Prelogin limit of 10 connections per IP reached. Access denied.")
        # Other addresses have their own count.
        self.assertEqual(self.connect("127.0.0.3").login("bob", "pw"), LOGGED_IN)
        # A session that logs in no longer waits, and frees its place; so does one that closes.
        self.assertEqual(waiting[0].login("bob", "pw"), LOGGED_IN)
        self.assertEqual(self.connect("127.0.0.2").command(b"NOOP\r\n"), b"200 Command okay.\r\n")
        self.assertRefused("127.0.0.2")
        waiting[1].close()
        self.assertLogged("00003 prelogin  cntr User from 127.0.0.2 logged out")
        self.assertEqual(self.connect("127.0.0.2").command(b"NOOP\r\n"), b"200 Command okay.\r\n")


class ConfiguredCapPerAddress(PreloginTestCase):
    sections = {"Options Tab": {"Max Prelogin Connections Per IP": 2}}

    def test_configured_cap_is_used(self):
        self.connect("127.0.0.2")
        self.connect("127.0.0.2")
        self.assertRefused("127.0.0.2")
        self.assertLogged("prelogin  cntr Prelogin limit of 2 connections per IP reached. Access denied.")
        self.assertEqual(self.connect("127.0.0.3").command(b"NOOP\r\n"), b"200 Command okay.\r\n")


class NoCapPerAddress(PreloginTestCase):
    sections = {"Options Tab": {"Max Prelogin Connections Per IP": 0}}

    def test_zero_turns_the_cap_off(self):
        clients = [self.connect("127.0.0.2") for _ in range(12)]
        self.assertEqual(clients[-1].command(b"NOOP\r\n"), b"200 Command okay.\r\n")


if __name__ == "__main__":
    unittest.main()
