"""Login-name aliases from ZarnDoziAlias.ini in the installation folder, against the real daemon:
permanent aliases, temporary ones that are used once and then remembered for the same typed name,
the 63-character values, and aliases that name no valid login."""
import unittest

from login_support import LOGGED_IN, NEED_PASSWORD, PASSWORD_CLOSED, LoginTestCase

LONG_NAME = "n" * 63


class Aliases(LoginTestCase):
    def prepare(self):
        self.import_accounts([
            {"kind": "User", "name": "bob", "password": "bobpw", "class": "User", "paths": [self.root()]},
            {"kind": "User", "name": "carol", "password": "carolpw", "class": "User", "paths": [self.root()]},
            {"kind": "User", "name": LONG_NAME, "password": "longpw", "class": "User", "paths": [self.root()]},
        ])
        self.write_aliases(b"[Alias]\r\nrobert=bob\r\nlong=" + b"n" * 70 + b"\r\nmailer=bob@example.org\r\n"
                           b"[Tmp Alias]\r\nonce=carol\r\ntwice=bob\r\n")
        self.write("sysmsg1.txt", b"you are [$user]\n")

    def write_aliases(self, data):
        self.write("ZarnDoziAlias.ini", data)

    def read_aliases(self):
        with open(self.server.path("ZarnDoziAlias.ini"), "rb") as f:
            return f.read()

    def logged_in_as(self, name):
        return b"230- you are " + name + b"\r\n" + LOGGED_IN

    def test_permanent_alias_names_the_account_every_time(self):
        for _ in range(2):
            client = self.connect()
            self.assertEqual(client.command(b"USER robert\r\n"), NEED_PASSWORD)
            self.assertEqual(client.command(b"PASS bobpw\r\n"), self.logged_in_as(b"bob"))
        self.assertLogged("00002 bob  cntr User from 127.0.0.1 logged in")
        self.assertIn(b"robert=bob", self.read_aliases())
        # A name without alias is the login name itself.
        self.assertEqual(self.connect().login("carol", "carolpw"), self.logged_in_as(b"carol"))

    def test_an_alias_added_while_running_is_used(self):
        self.write_aliases(self.read_aliases().replace(b"[Alias]\r\n", b"[Alias]\r\nbobby=bob\r\n"))
        self.assertEqual(self.connect().login("bobby", "bobpw"), self.logged_in_as(b"bob"))

    def test_temporary_alias_is_taken_from_the_file_and_then_remembered_for_the_same_name(self):
        self.assertEqual(self.connect().login("once", "carolpw"), self.logged_in_as(b"carol"))
        self.assertNotIn(b"once=", self.read_aliases())
        self.assertIn(b"twice=bob", self.read_aliases())
        # Remembered for exactly the same typed name.
        self.assertEqual(self.connect().login("once", "carolpw"), self.logged_in_as(b"carol"))
        client = self.connect()
        self.assertEqual(client.login("ONCE", "carolpw"), PASSWORD_CLOSED)
        self.assertLogged("00004 ONCE  cntr Illegal userid. Login refused.")
        # Only the last temporary alias used is remembered.
        self.assertEqual(self.connect().login("twice", "bobpw"), self.logged_in_as(b"bob"))
        self.assertEqual(self.connect().login("twice", "bobpw"), self.logged_in_as(b"bob"))
        self.assertEqual(self.connect().login("once", "carolpw"), PASSWORD_CLOSED)
        self.assertNotIn(b"twice=", self.read_aliases())

    def test_alias_values_are_cut_to_63_characters(self):
        self.assertEqual(self.connect().login("long", "longpw"), self.logged_in_as(LONG_NAME.encode()))

    def test_alias_to_a_name_with_at_sign_is_an_illegal_name(self):
        client = self.connect()
        self.assertEqual(client.command(b"USER mailer\r\n"), b"530 Illegal Username.\r\n")
        self.assertEqual(client.login("robert", "bobpw"), self.logged_in_as(b"bob"))


if __name__ == "__main__":
    unittest.main()
