"""USER, PASS and QUIT against the real daemon: replies, log lines, the length limits, password kinds,
accounts bound to a local address, the home directory, and what rides on the login reply."""
import os
import time
import unittest

from login_support import (LOGGED_IN, NEED_EMAIL, NEED_PASSWORD, PASSWORD_CLOSED,
                           WRONG_PASSWORD, LoginTestCase)

# crypt("Secret", "ab") in the traditional DES scheme.
CRYPT_SECRET = "abpEnvTeLyo0Q"


class UserAndPass(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "Secret", "password_type": 0, "class": "User",
             "paths": [self.root()]},
            {"kind": "User", "name": "carol", "password": CRYPT_SECRET, "password_type": 1, "class": "User",
             "paths": [self.root()]},
            {"kind": "User", "name": "long", "password": "p" * 31, "class": "User", "paths": [self.root()]},
        ])

    def test_unknown_user_is_asked_for_a_password_and_pass_closes_the_session(self):
        client = self.connect()
        self.assertEqual(client.command(b"USER nosuch\r\n"), NEED_PASSWORD)
        self.assertEqual(client.command(b"PASS whatever\r\n"), PASSWORD_CLOSED)
        self.assertTrue(client.is_closed())
        self.assertLogged("00002 nosuch  cntr Illegal userid. Login refused.")
        self.assertLogged("00002 nosuch  cntr User from 127.0.0.1 logged out")

    def test_pass_without_user_closes_the_session(self):
        client = self.connect()
        self.assertEqual(client.command(b"PASS Secret\r\n"), PASSWORD_CLOSED)
        self.assertTrue(client.is_closed())
        self.assertLogged("00002 prelogin  cntr Illegal userid. Login refused.")

    def test_login_sets_the_display_name_and_logs_in(self):
        client = self.connect()
        self.assertEqual(client.command(b"USER bob\r\n"), NEED_PASSWORD)
        self.assertEqual(client.command(b"PASS Secret\r\n"), LOGGED_IN)
        self.assertLogged("[L ")
        self.assertLogged("00002 bob  cntr User from 127.0.0.1 logged in")
        self.assertEqual(client.command(b"NOOP\r\n"), b"200 Command okay.\r\n")

    def test_second_user_before_pass_and_after_login_is_refused(self):
        client = self.connect()
        self.assertEqual(client.command(b"USER bob\r\n"), NEED_PASSWORD)
        self.assertEqual(client.command(b"USER carol\r\n"), b"530 Already logged in. New useraccount denied.\r\n")
        self.assertEqual(client.command(b"PASS Secret\r\n"), LOGGED_IN)
        self.assertEqual(client.command(b"USER carol\r\n"), b"530 Already logged in. New useraccount denied.\r\n")
        self.assertEqual(client.command(b"NOOP\r\n"), b"200 Command okay.\r\n")

    def test_name_with_at_sign_is_refused_and_the_session_may_try_again(self):
        client = self.connect()
        self.assertEqual(client.command(b"USER bob@example.org\r\n"), b"530 Illegal Username.\r\n")
        self.assertEqual(client.login("bob", "Secret"), LOGGED_IN)

    def test_plain_password_ignores_letter_case_crypt_password_does_not(self):
        self.assertEqual(self.connect().login("bob", "sECRET"), LOGGED_IN)
        client = self.connect()
        self.assertEqual(client.login("carol", "secret"), WRONG_PASSWORD)
        self.assertEqual(client.login("carol", "Secret"), LOGGED_IN)

    def test_wrong_password_sends_the_session_back_to_the_start(self):
        client = self.connect()
        self.assertEqual(client.login("bob", "wrong"), WRONG_PASSWORD)
        self.assertLogged("00002 bob  cntr Wrong password. Login refused.")
        self.assertEqual(client.command(b"RETR x\r\n"), b"550 Please log in before issuing this command.\r\n")
        # The account was let go: PASS alone now has none.
        self.assertEqual(client.command(b"PASS Secret\r\n"), PASSWORD_CLOSED)
        self.assertTrue(client.is_closed())

    def test_pass_again_after_login_checks_the_bound_account_again(self):
        client = self.connect()
        self.assertEqual(client.login("bob", "Secret"), LOGGED_IN)
        self.assertEqual(client.command(b"PASS SECRET\r\n"), LOGGED_IN)
        self.assertEqual(client.command(b"PASS wrong\r\n"), WRONG_PASSWORD)
        self.assertEqual(client.command(b"RETR x\r\n"), b"550 Please log in before issuing this command.\r\n")

    def test_user_name_of_31_characters_is_looked_up_of_32_closes(self):
        client = self.connect()
        self.assertEqual(client.command(b"USER " + b"u" * 31 + b"\r\n"), NEED_PASSWORD)
        client = self.connect()
        client.send(b"USER " + b"u" * 32 + b"\r\n")
        self.assertEqual(client.closed_after(), b"451 Buffer overflow. Shutting down connection.\r\n")
        self.assertLogged("cntr Possible attack detected (Invalid userID). Shutting down connection.")

    def test_password_of_31_characters_is_checked_of_32_closes(self):
        client = self.connect()
        self.assertEqual(client.login("long", "p" * 31), LOGGED_IN)
        client = self.connect()
        self.assertEqual(client.login("long", "q" * 31), WRONG_PASSWORD)
        self.assertEqual(client.command(b"USER long\r\n"), NEED_PASSWORD)
        client.send(b"PASS " + b"p" * 32 + b"\r\n")
        self.assertEqual(client.closed_after(), PASSWORD_CLOSED)
        self.assertLogged("00003 long  cntr Possible attack detected (Invalid password). Shutting down connection.")

    def test_quit_in_any_state_says_goodbye_and_closes(self):
        for steps in ([], [b"USER bob\r\n"], [b"USER bob\r\n", b"PASS Secret\r\n"]):
            with self.subTest(steps=steps):
                client = self.connect()
                for step in steps:
                    client.command(step)
                client.send(b"QUIT with anything\r\n")
                self.assertEqual(client.closed_after(), b"221 Goodbye. Control connection closed.\r\n")


class AccountForALocalAddress(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "general", "class": "User", "paths": [self.root()]},
            {"kind": "User", "name": "bob@127.0.0.1", "password": "local", "class": "User", "paths": [self.root()]},
            {"kind": "User", "name": "eve@10.9.9.9", "password": "elsewhere", "class": "User",
             "paths": [self.root()]},
        ])
        self.write("sysmsg1.txt", b"hello [$user]\n")

    def test_the_account_named_with_the_local_address_wins_there(self):
        client = self.connect()
        self.assertEqual(client.login("bob", "general"), WRONG_PASSWORD)
        self.assertLogged("00002 bob@127.0.0.1  cntr Wrong password. Login refused.")
        self.assertEqual(client.login("bob", "local"), b"230- hello bob\r\n" + LOGGED_IN)

    def test_an_account_for_another_local_address_is_not_found(self):
        client = self.connect()
        self.assertEqual(client.login("eve", "elsewhere"), PASSWORD_CLOSED)
        self.assertLogged("00002 eve  cntr Illegal userid. Login refused.")


class EmailPasswords(LoginTestCase):
    sections = {"IS_CONSOLE": {"CK_NOANON": 0}}

    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "guest", "email_password": 1, "validate_email": 1, "class": "Guest",
             "paths": [self.root()]},
            {"kind": "User", "name": "visitor", "email_password": 1, "class": "Guest", "paths": [self.root()]},
        ])

    def test_validated_address_needs_an_at_sign_not_in_front(self):
        client = self.connect()
        for password in (b"", b" nobody", b" @example.org"):
            with self.subTest(password=password):
                self.assertEqual(client.command(b"USER guest\r\n"), NEED_EMAIL)
                self.assertEqual(client.command(b"PASS" + password + b"\r\n"), WRONG_PASSWORD)
        self.assertEqual(client.command(b"USER guest\r\n"), NEED_EMAIL)
        self.assertEqual(client.command(b"PASS me@\r\n"), LOGGED_IN)
        # The address ending in "@" is completed with the client's address and tags the session.
        self.assertLogged("00002 guest [me@127.0.0.1] cntr User from 127.0.0.1 logged in")

    def test_unvalidated_address_takes_anything(self):
        client = self.connect()
        self.assertEqual(client.login("visitor", "x"), LOGGED_IN)
        self.assertLogged("00002 visitor [x] cntr User from 127.0.0.1 logged in")


class HomeDirectory(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "pw", "class": "User",
             "paths": [self.root(home=0), {"path": self.ftp + "\\pub", "home": 1, "recursive": 1}]},
            {"kind": "User", "name": "lost", "password": "pw", "class": "User",
             "paths": [self.root(home=0), {"path": self.ftp + "\\gone", "home": 1}]},
        ])
        self.write("sysmsg1.txt", b"now in [$curdir]\n")

    def test_login_starts_in_the_home_directory_below_the_root(self):
        self.assertEqual(self.connect().login("bob", "pw"), b"230- now in /pub\r\n" + LOGGED_IN)

    def test_home_directory_that_cannot_be_entered_refuses_the_login(self):
        client = self.connect()
        self.assertEqual(client.login("lost", "pw"), b"421 Permission denied to home directory.\r\n")
        self.assertTrue(client.is_closed())
        self.assertLogged("00002 lost  cntr No access to home directory. Login refused!")


class WhatRidesOnTheLoginReply(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "Default", "name": "System", "greeting": "Welcome to all [$user] [sysmsg0.txt]"},
            {"kind": "User", "name": "bob", "password": "pw", "class": "User", "greeting": "Just once",
             "greeting_delete_when_sent": 1, "paths": [self.root()]},
        ])
        self.write("sysmsg1.txt", b"After login [$user]\n")
        self.write("ftp/.message.ftp.txt", b"This is [$curdir]\r\n[sysmsg2.txt]\r\n")

    def test_greetings_lead_then_directory_message_then_login_message(self):
        client = self.connect()
        self.assertEqual(client.command(b"USER bob\r\n"), NEED_PASSWORD)
        self.assertEqual(client.command(b"PASS pw\r\n"),
                         b"230- Welcome to all [$user] [sysmsg0.txt]\r\n230- Just once\r\n"
                         b"230- This is /\r\n230- [sysmsg2.txt]\r\n230- After login bob\r\n" + LOGGED_IN)
        client = self.connect()
        self.assertEqual(client.login("bob", "pw"),
                         b"230- Welcome to all [$user] [sysmsg0.txt]\r\n"
                         b"230- This is /\r\n230- [sysmsg2.txt]\r\n230- After login bob\r\n" + LOGGED_IN)
        self.server.stop()
        accounts = self.export_accounts()
        self.assertEqual(accounts[("User", "bob")]["greeting"], "")
        self.assertEqual(accounts[("Default", "System")]["greeting"], "Welcome to all [$user] [sysmsg0.txt]")
        self.assertEqual(accounts[("User", "bob")]["logins"], 2)
        self.assertNotEqual(accounts[("User", "bob")]["last_login"], 0)

    def test_goodbye_message_after_login_knows_the_user(self):
        self.write("sysmsg2.txt", b"Bye [$user]\n")
        client = self.connect()
        client.login("bob", "pw")
        client.send(b"QUIT\r\n")
        self.assertEqual(client.closed_after(), b"221- Bye bob\r\n221 Goodbye. Control connection closed.\r\n")


class AccountMacrosAfterLogin(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "Class", "name": "Free", "max_idle_minutes": 0},
            {"kind": "Group", "name": "ftp", "max_idle_minutes": 0},
            {"kind": "Default", "name": "System", "max_idle_minutes": 0},
            {"kind": "User", "name": "files", "password": "pw", "class": "User", "ratio_mode": 2, "ratio_unit": 0,
             "ratio_for_each": 3, "ratio_put": 1, "upload_files": 4, "download_files": 6, "upload_kb": 400,
             "download_kb": 100, "paths": [self.root()]},
            {"kind": "User", "name": "session", "password": "pw", "class": "User", "ratio_mode": 1,
             "ratio_unit": 1, "ratio_for_each": 2, "ratio_put": 5, "upload_kb": 400, "download_kb": 100,
             "paths": [self.root()]},
            {"kind": "User", "name": "free", "password": "pw", "class": "Free", "paths": [self.root()]},
        ])
        # Each line stays below the 125 characters that a message file is read in at once.
        self.write("sysmsg1.txt",
                   b"[$user] ul=[$ulcount] dl=[$dlcount] [$udrestrictions] for=[$dlratio] put=[$ulratio]\n"
                   b"credit=[$credit] [$ulctype] [$ulcounttrash] idle=[$idletime] dir=[$curdir] anon=[$anonsonline]\n")

    def macro_lines(self, name):
        reply = self.connect().login(name, "pw")
        self.assertTrue(reply.endswith(LOGGED_IN), reply)
        return b"|".join(reply.split(b"\r\n")[-4:-2])

    def test_counters_follow_the_ratio_mode_and_unit(self):
        self.assertEqual(self.macro_lines("files"),
                         b"230- files ul=4 dl=6 enabled for=3 put=1|230- credit=6 file(s) saved idle=30 dir=/ anon=0")
        # Counted for the session only, in kilobytes: the session has moved nothing yet.
        self.assertEqual(self.macro_lines("session"),
                         b"230- session ul=0 dl=0 enabled for=2 put=5|230- credit=0 Kb trashed idle=30 dir=/ anon=0")
        self.assertEqual(self.macro_lines("free"),
                         b"230- free ul=0 dl=0 disabled for=0 put=0|"
                         b"230- credit=unlimited *disabled saved idle=unlimited dir=/ anon=0")

    def test_diskfree_gives_the_free_kilobytes_of_the_drive_of_the_current_directory(self):
        self.write("sysmsg1.txt", b"free=[$diskfree]\n")
        reply = self.connect().login("files", "pw")
        got = int(reply.split(b"\r\n")[-3][len(b"230- free="):])
        st = os.statvfs("/")  # C: is the host's root
        expected = st.f_bavail * st.f_frsize // 1024
        self.assertLess(abs(got - expected), 64 * 1024, (got, expected))


if __name__ == "__main__":
    unittest.main()
