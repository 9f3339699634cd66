"""The refusals of a login against the real daemon, in their order: fail limits that end a session and
disable an account, the anonymous switches, the user limits per server, per client address and per
account, the closed system, banned addresses and accounts denied login."""
import unittest

from login_support import (ANON_DENIED, LOGGED_IN, NEED_EMAIL, NEED_PASSWORD, PASSWORD_CLOSED,
                           WRONG_PASSWORD, LoginTestCase)

NO_MORE_USERS = b"421- No more users allowed.\r\n421 Control connection closed.\r\n"
NO_MORE_ON_IP = b"421- No more users allowed on your IP.\r\n421 Control connection closed.\r\n"
NO_MORE_ANON = b"421 No more anonymous logins allowed. Control connection closed.\r\n"
NO_MORE_ON_ACCOUNT = (b"421- No more connections allowed in your class/group/account \r\n"
                      b"421 Control connection closed.\r\n")
NO_LOGINS = b"421- No logins allowed for your usergroup.\r\n421 Control connection closed.\r\n"
CLOSED = b"421- System is currently closed.\r\n421 Control connection closed.\r\n"


class FailLimits(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "seq", "password": "pw", "class": "User", "fail_limit_sequence": 3,
             "paths": [self.root()]},
            {"kind": "User", "name": "total", "password": "pw", "class": "User", "fail_limit_total": 3,
             "paths": [self.root()]},
        ])

    def test_sequence_limit_ends_the_fourth_try_and_a_login_starts_the_count_again(self):
        client = self.connect()
        for _ in range(3):
            self.assertEqual(client.login("seq", "wrong"), WRONG_PASSWORD)
        self.assertEqual(client.login("seq", "wrong"), PASSWORD_CLOSED)
        self.assertTrue(client.is_closed())
        self.assertEqual(self.connect().login("seq", "pw"), LOGGED_IN)
        client = self.connect()
        for _ in range(3):
            self.assertEqual(client.login("seq", "wrong"), WRONG_PASSWORD)
        self.server.stop()
        seq = self.export_accounts()[("User", "seq")]
        self.assertEqual((seq["login_permission"], seq["failed_sequence"], seq["failed_total"]), (2, 3, 7))

    def test_total_limit_disables_the_account_on_the_fourth_wrong_password(self):
        first = self.connect()
        for _ in range(2):
            self.assertEqual(first.login("total", "wrong"), WRONG_PASSWORD)
        # The count is the account's, whichever session adds to it.
        second = self.connect()
        self.assertEqual(second.login("total", "wrong"), WRONG_PASSWORD)
        self.assertEqual(second.login("total", "wrong"), PASSWORD_CLOSED)
        self.assertTrue(second.is_closed())
        self.assertLogged("total  cntr User account disabled. Failed login count has exeeded limit.")
        self.assertEqual(self.connect().command(b"USER total\r\n"), NO_LOGINS)
        # Even the right password no longer helps.
        self.assertEqual(first.command(b"USER total\r\n"), NO_LOGINS)
        self.server.stop()
        total = self.export_accounts()[("User", "total")]
        self.assertEqual((total["login_permission"], total["failed_total"]), (1, 4))


class AnonymousRefusedByDefault(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "guest", "email_password": 1, "class": "Guest", "login_permission": 0,
             "paths": [self.root()]},
            {"kind": "User", "name": "root-anon", "email_password": 1, "class": "Sysadmin", "login_permission": 0,
             "paths": [self.root()]},
            {"kind": "User", "name": "open", "password_disabled": 1, "class": "User", "paths": [self.root()]},
        ])

    def test_every_anonymous_account_is_refused_even_an_administrator(self):
        for name in (b"anonymous", b"guest", b"root-anon", b"open"):
            with self.subTest(name=name):
                client = self.connect()
                client.send(b"USER " + name + b"\r\n")
                self.assertEqual(client.closed_after(), ANON_DENIED)

    def test_refusal_includes_its_message_file(self):
        # The file is included where its reference stands, so it begins with its own line break.
        self.write("sysmsg5.txt", b"\nCome back later, [$user].")
        client = self.connect()
        client.send(b"USER guest\r\n")
        self.assertEqual(client.closed_after(), b"421- Anonymous access not allowed.\r\n"
                                                b"421- Come back later, guest.\r\n421 Control connection closed.\r\n")


class AnonymousAllowed(LoginTestCase):
    sections = {"IS_CONSOLE": {"CK_NOANON": 0, "CK_MAXANON": 1}}

    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "guest", "email_password": 1, "validate_email": 1, "class": "Guest",
             "paths": [self.root()]},
            {"kind": "User", "name": "root-anon", "email_password": 1, "class": "Sysadmin", "paths": [self.root()]},
            {"kind": "User", "name": "open", "password_disabled": 1, "class": "User", "paths": [self.root()]},
        ])
        self.write("sysmsg1.txt", b"anonymous online: [$anonsonline] of [$maxanons]\n")

    def test_account_without_password_is_logged_in_by_user_alone(self):
        client = self.connect()
        self.assertEqual(client.command(b"USER open\r\n"),
                         b"230- anonymous online: 1 of 1\r\n" + LOGGED_IN)
        self.assertLogged("00002 open  cntr User from 127.0.0.1 logged in")
        self.assertEqual(client.command(b"NOOP\r\n"), b"200 Command okay.\r\n")

    def test_beyond_the_maximum_even_an_administrator_is_refused(self):
        first = self.connect()
        self.assertTrue(first.login("guest", "me@example.org").endswith(LOGGED_IN))
        for name in (b"root-anon", b"open"):
            with self.subTest(name=name):
                client = self.connect()
                client.send(b"USER " + name + b"\r\n")
                self.assertEqual(client.closed_after(), NO_MORE_ANON)
        # Ending the anonymous session frees its place.
        first.send(b"QUIT\r\n")
        first.closed_after()
        self.assertLogged("00002 guest [me@example.org] cntr User from 127.0.0.1 logged out")
        self.assertEqual(self.connect().command(b"USER open\r\n"),
                         b"230- anonymous online: 1 of 1\r\n" + LOGGED_IN)

    def test_refused_address_and_a_new_user_leave_the_session_counted_once(self):
        client = self.connect()
        self.assertEqual(client.login("guest", "no-at-sign"), WRONG_PASSWORD)
        # Counted twice, the session would now exceed the maximum of 1.
        self.assertEqual(client.command(b"USER guest\r\n"), NEED_EMAIL)
        self.assertEqual(client.command(b"PASS me@example.org\r\n"),
                         b"230- anonymous online: 1 of 1\r\n" + LOGGED_IN)


class UserLimits(LoginTestCase):
    sections = {"IS_CONSOLE": {"CK_MAXUSERS": 3}}

    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "pw", "class": "User", "paths": [self.root()]},
            {"kind": "User", "name": "admin", "password": "pw", "class": "Sysadmin", "paths": [self.root()]},
        ])

    def test_maximum_users_counts_users_and_spares_administrators(self):
        idle = [self.connect(), self.connect()]
        self.assertEqual(idle[0].login("bob", "pw"), LOGGED_IN)
        # A connection that has not asked for an account is no user and takes no place.
        self.assertEqual(self.connect().login("bob", "pw"), LOGGED_IN)
        self.assertEqual(self.connect().command(b"USER bob\r\n"), NEED_PASSWORD)  # the third of 3
        fourth = self.connect()
        fourth.send(b"USER bob\r\n")
        self.assertEqual(fourth.closed_after(), NO_MORE_USERS)
        self.assertEqual(self.connect().login("admin", "pw"), LOGGED_IN)
        # An unknown name meets no limit before its password.
        self.assertEqual(self.connect().command(b"USER nosuch\r\n"), NEED_PASSWORD)


class LoginsPerAddress(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "pw", "class": "User", "max_logins_ip": 2,
             "paths": [self.root()]},
            {"kind": "User", "name": "admin", "password": "pw", "class": "Sysadmin", "max_logins_ip": 1,
             "paths": [self.root()]},
        ])

    def test_sessions_from_the_same_address_are_counted_once_they_ask_for_an_account(self):
        self.connect("127.0.0.2")  # never asks for an account and does not count
        waiting = self.connect("127.0.0.2")
        self.assertEqual(waiting.command(b"USER bob\r\n"), NEED_PASSWORD)  # counts before its password
        self.assertEqual(self.connect("127.0.0.2").login("bob", "pw"), LOGGED_IN)
        third = self.connect("127.0.0.2")
        third.send(b"USER bob\r\n")
        self.assertEqual(third.closed_after(), NO_MORE_ON_IP)
        # Other addresses have their own counts.
        for source in ("127.0.0.3", "127.0.0.3", "127.0.0.1"):
            self.assertEqual(self.connect(source).login("bob", "pw"), LOGGED_IN)
        # Administrators are not limited.
        self.assertEqual(self.connect("127.0.0.2").login("admin", "pw"), LOGGED_IN)
        waiting.close()
        self.assertLogged("00003 bob  cntr User from 127.0.0.2 logged out")
        self.assertEqual(self.connect("127.0.0.2").login("bob", "pw"), NO_MORE_ON_IP)


class LoginsPerAccount(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "Group", "name": "small", "max_logins_account": 2},
            {"kind": "User", "name": "bob", "password": "pw", "group": "small", "class": "User",
             "paths": [self.root()]},
            {"kind": "User", "name": "admin", "password": "pw", "group": "small", "class": "Sysadmin",
             "paths": [self.root()]},
        ])

    def test_a_limit_along_the_chain_counts_the_sessions_holding_the_account(self):
        logged_in = self.connect()
        self.assertEqual(logged_in.login("bob", "pw"), LOGGED_IN)
        asking = self.connect()
        self.assertEqual(asking.command(b"USER bob\r\n"), NEED_PASSWORD)  # holds it before PASS
        third = self.connect()
        third.send(b"USER bob\r\n")
        self.assertEqual(third.closed_after(), NO_MORE_ON_ACCOUNT)
        # A wrong password lets the account go again.
        self.assertEqual(asking.command(b"PASS wrong\r\n"), WRONG_PASSWORD)
        self.assertEqual(self.connect().login("bob", "pw"), LOGGED_IN)
        for _ in range(3):
            self.assertEqual(self.connect().login("admin", "pw"), LOGGED_IN)


class ClosedSystem(LoginTestCase):
    sections = {"IS_CONSOLE": {"CK_NOLOGIN": 1}}

    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "pw", "class": "User", "paths": [self.root()]},
            {"kind": "User", "name": "admin", "password": "pw", "class": "Sysadmin", "paths": [self.root()]},
        ])

    def test_only_administrators_may_log_in(self):
        client = self.connect()
        client.send(b"USER bob\r\n")
        self.assertEqual(client.closed_after(), CLOSED)
        self.assertEqual(self.connect().login("admin", "pw"), LOGGED_IN)


class AccountRefusals(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "Group", "name": "barred", "login_permission": 1},
            {"kind": "User", "name": "bob", "password": "pw", "class": "User", "deny_masks": "127.0.0.2",
             "paths": [self.root()]},
            {"kind": "User", "name": "dan", "password": "pw", "group": "barred", "class": "User",
             "paths": [self.root()]},
            {"kind": "User", "name": "allowed", "password": "pw", "group": "barred", "class": "User",
             "login_permission": 0, "paths": [self.root()]},
        ])

    def test_banned_address_looks_like_an_unknown_name(self):
        client = self.connect("127.0.0.2")
        self.assertEqual(client.command(b"USER bob\r\n"), NEED_PASSWORD)
        # Logged before the session takes the login name.
        self.assertLogged("00002 prelogin  cntr Login rejected due to banned IP address.")
        self.assertEqual(client.command(b"PASS pw\r\n"), PASSWORD_CLOSED)
        self.assertLogged("00002 bob  cntr Illegal userid. Login refused.")
        self.assertEqual(self.connect("127.0.0.3").login("bob", "pw"), LOGGED_IN)

    def test_login_denied_along_the_chain_unless_the_user_allows_it(self):
        client = self.connect()
        client.send(b"USER dan\r\n")
        self.assertEqual(client.closed_after(), NO_LOGINS)
        self.assertEqual(self.connect().login("allowed", "pw"), LOGGED_IN)


if __name__ == "__main__":
    unittest.main()
