"""The server's own files in its installation folder are never read, written, deleted or renamed over
FTP, whatever an account's entries grant: here two accounts reach the installation folder, one through
a second drive letter on the folder above it (E:), one through C:, the host's root. A third reaches
the program's folder (F:), where a module put there would run at the next start."""
import os
import socket
import tempfile
import unittest

from filecmds_support import ALL_PERMS, FileCommandTestCase, user
from test_transfer_commands import pasv_address, read_all
from zarn_harness import DAEMON

DENIED = b"550 Permission denied.\r\n"
TEMP_PARENT = os.path.realpath(tempfile.gettempdir())  # the harness makes installation folders here
PROGRAM_FOLDER = os.path.dirname(os.path.realpath(DAEMON))

# Files the server keeps or writes in its folder (the debug and transfer log names come from the
# ini below); each exists when the commands run.
OWN_FILES = ["VezOvazor.dat", "VezOvazor.dat.bak", "VezOvazor.ini", "ZarnDoziAlias.ini", "LogFile.log",
             "CtrlDebug.txt", "DataDebug.txt", "Xfer2020.log", "CurrentIPNumber.txt", "zarn-dozi.sock",
             "Index.root.txt", ".Index/C@ftp.txt", "StatReport.txt", "AccessReport.txt", "demo-password.txt",
             "sysmsg0.txt", ".lock", "vezovazor.DAT", "LOGFILE.LOG"]
# Names the server may write later: an upload must not plant them.
FUTURE_FILES = ["VezOvazor.dat.tmp", "HomeDirReport.txt", "PasswordReport.txt", "UserPathsReport.txt",
                "Xfer1999.log", ".Index/D@new.txt"]


class OwnFilesTestCase(FileCommandTestCase):
    def ini_sections(self):
        sections = super().ini_sections()
        sections["Drives"]["E"] = TEMP_PARENT
        sections["Drives"]["F"] = PROGRAM_FOLDER
        sections["IS_LOG"] = {"LK_DBLOGFILE": "CtrlDebug.txt", "LK_DBDATALOGFILE": "DataDebug.txt",
                              "Wu-ftpd log file": "Xfer%Y.log"}
        return sections

    def accounts(self):
        full = dict(recursive=1, **ALL_PERMS)
        return [user("carol", [dict(path="E:\\", root=1, home=1, mapping=1, **full)]),
                user("dave", [dict(path="C:\\", root=1, home=1, **full)]),
                user("erin", [dict(path="F:\\", root=1, home=1, mapping=1, **full)])]

    def setUp(self):
        super().setUp()
        self.install = os.path.basename(self.server.dir)
        os.makedirs(self.server.path(".Index"))
        for name in OWN_FILES + ["notes.txt", "ftp/VezOvazor.ini"]:
            path = self.server.path(*name.split("/"))
            if not os.path.exists(path):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(b"own bytes\n")

    def passive_data(self, client):
        data = socket.create_connection(pasv_address(client.cmd("PASV")), timeout=10)
        self.addCleanup(data.close)
        return data


class OwnFiles(OwnFilesTestCase):
    def test_every_own_file_is_refused_in_every_mode(self):
        client = self.login("carol")
        with open(self.server.path("VezOvazor.dat"), "rb") as f:
            database = f.read()
        for name in OWN_FILES:
            path = f"/{self.install}/{name}"
            for command in ("RETR", "SIZE", "STOR", "APPE", "DELE", "RNFR"):
                with self.subTest(command=command, name=name):
                    self.assertEqual(client.cmd(f"{command} {path}"), DENIED)
        for name in FUTURE_FILES:
            for command in ("STOR", "APPE", "MKD"):
                with self.subTest(command=command, name=name):
                    self.assertEqual(client.cmd(f"{command} /{self.install}/{name}"), DENIED)
            self.assertFalse(os.path.exists(self.server.path(*name.split("/"))))
        for command in ("CWD", "RMD", "RNFR"):
            with self.subTest(command=command, name=".Index"):
                self.assertEqual(client.cmd(f"{command} /{self.install}/.Index"), DENIED)
        with open(self.server.path("VezOvazor.dat"), "rb") as f:
            self.assertEqual(f.read(), database)

    def test_the_same_folder_through_another_drive_letter_and_the_ordinary_files_beside_them(self):
        client = self.login("dave")
        folder = os.path.realpath(self.server.dir).replace("/", "\\")
        for command in ("RETR", "STOR", "DELE", "RNFR"):
            for path in (f"{folder}\\VezOvazor.dat", f"C:{folder}\\VezOvazor.ini"):
                with self.subTest(command=command, path=path):
                    self.assertEqual(client.cmd(f"{command} {path}"), DENIED)
        # The account does reach the folder: an ordinary file in it, and a file that only shares a
        # name with an own file in a folder below, are served.
        client.cmd("TYPE I")
        for path in (f"{folder}\\notes.txt", f"{folder}\\ftp\\VezOvazor.ini"):
            with self.subTest(path=path):
                data = self.passive_data(client)
                self.assertTrue(client.cmd(f"RETR {path}").startswith(b"150 "))
                self.assertEqual(read_all(data), b"own bytes\n")
                self.assertTrue(client.reply().startswith(b"226 "))

    def test_rename_into_an_own_name_from_another_folder_is_refused(self):
        # RNTO keeps the entry in the source's folder: the check must see that folder, not the one
        # the argument names.
        client = self.login("carol")
        self.assertEqual(client.cmd(f"RNFR /{self.install}/notes.txt"),
                         b"350 Requested file action pending further information.\r\n")
        self.assertEqual(client.cmd("RNTO /UserPathsReport.txt"), DENIED)
        self.assertFalse(os.path.exists(self.server.path("UserPathsReport.txt")))
        self.assertTrue(os.path.exists(self.server.path("notes.txt")))

    def test_the_installation_folder_itself_is_neither_renamed_nor_removed(self):
        client = self.login("carol")
        for command in ("RNFR", "RMD"):
            with self.subTest(command=command):
                self.assertEqual(client.cmd(f"{command} /{self.install}"), DENIED)
        self.assertEqual(client.cmd(f"CWD /{self.install}"),
                         b'250 "/%s" is current directory.\r\n' % self.install.encode())

    def test_the_programs_and_the_module_beside_them_are_refused(self):
        module = os.path.join(PROGRAM_FOLDER, "RUDIZUre.so")
        if not os.path.exists(module):
            self.addCleanup(lambda: os.path.exists(module) and os.remove(module))
        client = self.login("erin")
        for command in ("STOR /RUDIZUre.so", "APPE /RUDIZUre.so", "RETR /zarn-dozi", "SIZE /zarnctl",
                        "RNFR /zarn-dozi"):
            with self.subTest(command=command):
                self.assertEqual(client.cmd(command), DENIED)

    def test_listings_of_the_installation_folder_leave_the_own_files_out(self):
        client = self.login("carol")
        data = self.passive_data(client)
        self.assertTrue(client.cmd(f"NLST /{self.install}").startswith(b"150 "))
        names = set(read_all(data).decode().split("\r\n")) - {""}
        self.assertTrue(client.reply().startswith(b"226 "))
        self.assertEqual(names, {"notes.txt", "ftp", "accounts.json"})
        # Listings that name the index folder show nothing of it.
        self.assertEqual(client.cmd(f"LIST /{self.install}/.Index/C@ftp.txt"), DENIED)
        for argument in (f"/{self.install}/.Index", f"-la /{self.install}/.Index"):
            with self.subTest(argument=argument):
                data = self.passive_data(client)
                self.assertTrue(client.cmd(f"LIST {argument}").startswith(b"150 "))
                self.assertEqual(read_all(data), b"")
                self.assertTrue(client.reply().startswith(b"226 "))


if __name__ == "__main__":
    unittest.main()
