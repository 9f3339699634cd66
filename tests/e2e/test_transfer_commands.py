"""Data connections, transfers and the transfer commands over raw control and data sockets: the exact
replies of PORT, PASV, REST, RETR, STOR, APPE, STOU, ABOR, LIST and NLST and their edge cases."""
import fcntl
import os
import re
import socket
import time
import unittest

from filecmds_support import ALL_PERMS, FileCommandTestCase, root_entry, user


def pasv_address(reply):
    numbers = [int(n) for n in re.search(rb"\((\d+,\d+,\d+,\d+,\d+,\d+)\)", reply).group(1).split(b",")]
    return ".".join(map(str, numbers[:4])), numbers[4] * 256 + numbers[5]


def read_all(sock):
    chunks = []
    while True:
        data = sock.recv(65536)
        if not data:
            return b"".join(chunks)
        chunks.append(data)


class TransferTestCase(FileCommandTestCase):
    def passive(self, client, source="127.0.0.1"):
        """PASV and the data connection to its port, made from `source`."""
        reply = client.cmd("PASV")
        self.assertTrue(reply.startswith(b"227 Entering Passive Mode (127,0,0,1,"), reply)
        data = socket.create_connection(pasv_address(reply), timeout=10, source_address=(source, 0))
        self.addCleanup(data.close)
        return data

    def download(self, client, command):
        data = self.passive(client)
        opening = client.cmd(command)
        self.assertTrue(opening.startswith(b"150 "), opening)
        body = read_all(data)
        return opening, body, client.reply()

    def upload(self, client, command, payload):
        data = self.passive(client)
        opening = client.cmd(command)
        self.assertTrue(opening.startswith(b"150 "), opening)
        data.sendall(payload)
        data.close()
        return opening, client.reply()


class DataConnections(TransferTestCase):
    def test_port_refusals_and_acceptance(self):
        client = self.login()
        self.assertReplies(client, [
            ("PORT 127,0,0,1,200,1 ", b"501 Invalid argument.\r\n"),
            ("PORT 127,0,0,1,256,1", b"501 Invalid argument.\r\n"),
            ("PORT 127,0,0,1,200", b"501 Invalid argument.\r\n"),
            ("PORT 127,0,0,1,+2,1", b"501 Invalid argument.\r\n"),
            # A third host or a privileged port would make the server a bounce relay.
            ("PORT 10,0,0,1,200,1", b"501 Invalid argument.\r\n"),
            ("PORT 127,0,0,1,0,21", b"501 Invalid argument.\r\n"),
            ("PORT 127,0,0,1,200,1", b"200 Port command okay.\r\n"),
        ])

    def test_active_download_connects_to_the_port_given(self):
        self.put("ftp/pub/a.bin", b"active bytes")
        client = self.login()
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            self.assertEqual(client.cmd(f"PORT 127,0,0,1,{port >> 8},{port & 255}"), b"200 Port command okay.\r\n")
            self.assertEqual(client.cmd("RETR /pub/a.bin"),
                             b'150 Sending "/pub/a.bin" (12 bytes). Mode STREAM Type ASCII NO-PRINT.\r\n')
            conn, _ = listener.accept()
            with conn:
                self.assertEqual(read_all(conn), b"active bytes")
        self.assertEqual(client.reply(), b"226 Transfer finished successfully. Data connection closed.\r\n")

    def test_pasv_twice_gives_a_new_port_and_the_old_one_is_closed(self):
        client = self.login()
        first = pasv_address(client.cmd("PASV"))
        second = pasv_address(client.cmd("PASV"))
        self.assertNotEqual(first[1], second[1])
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(first, timeout=5).close()

    def test_each_start_of_the_server_begins_its_passive_ports_elsewhere(self):
        first_ports = []
        for _ in range(3):
            client = self.login()
            first_ports.append(pasv_address(client.cmd("PASV"))[1])
            self.assertEqual(self.server.stop(), 0)
            for stream in (self.server.proc.stdout, self.server.proc.stderr):
                stream.close()
            self.server.start()
        self.assertGreater(len(set(first_ports)), 1, first_ports)

    def test_second_transfer_without_new_pasv_and_second_connect_to_the_port(self):
        self.put("ftp/pub/a.bin", b"x" * 10)
        client = self.login()
        reply = client.cmd("PASV")
        data = socket.create_connection(pasv_address(reply), timeout=10)
        self.addCleanup(data.close)
        time.sleep(0.2)  # the listener takes the first connection and ends
        with self.assertRaises(OSError):
            again = socket.create_connection(pasv_address(reply), timeout=5)
            self.addCleanup(again.close)
            again.sendall(b"x")
            if again.recv(1) == b"":
                raise ConnectionResetError
        self.assertTrue(client.cmd("RETR /pub/a.bin").startswith(b"150 "))
        self.assertEqual(read_all(data), b"x" * 10)
        self.assertTrue(client.reply().startswith(b"226 "))
        # The passive flag stays set and no passive socket is left.
        self.assertEqual(client.cmd("RETR /pub/a.bin"), b"425 Can't open data connection.\r\n")

    def test_passive_connection_from_another_address_is_closed_unused(self):
        self.put("ftp/pub/a.bin", b"for the client only")
        client = self.login()
        reply = client.cmd("PASV")
        stranger = socket.create_connection(pasv_address(reply), timeout=10, source_address=("127.0.0.2", 0))
        self.addCleanup(stranger.close)
        self.assertEqual(stranger.recv(100), b"")
        data = socket.create_connection(pasv_address(reply), timeout=10)
        self.addCleanup(data.close)
        self.assertTrue(client.cmd("RETR /pub/a.bin").startswith(b"150 "))
        self.assertEqual(read_all(data), b"for the client only")
        self.assertTrue(client.reply().startswith(b"226 "))
        self.assertTrue(self.server.wait_log("is not from the client (127.0.0.1). Closed unused."))


class AllowFxp(TransferTestCase):
    options = {"Allow FXP": 1}

    def test_port_to_another_host_and_a_foreign_passive_connection_are_allowed(self):
        self.put("ftp/pub/a.bin", b"fxp")
        client = self.login()
        self.assertEqual(client.cmd("PORT 10,0,0,1,0,21"), b"200 Port command okay.\r\n")
        reply = client.cmd("PASV")
        data = socket.create_connection(pasv_address(reply), timeout=10, source_address=("127.0.0.2", 0))
        self.addCleanup(data.close)
        self.assertTrue(client.cmd("RETR /pub/a.bin").startswith(b"150 "))
        self.assertEqual(read_all(data), b"fxp")
        self.assertTrue(client.reply().startswith(b"226 "))


class TransferCommands(TransferTestCase):
    def make_tree(self):
        self.put("ftp/pub/500.bin", bytes(range(250)) * 2)

    def test_rest_replies_and_lifetime(self):
        client = self.login()
        self.assertReplies(client, [
            ("REST 0", b"501 Required byte offset parameter bad or missing\r\n"),
            ("REST abc", b"501 Required byte offset parameter bad or missing\r\n"),
            ("REST 100", b"350 REST supported. Ready to resume at byte offset 100.\r\n"),
        ])
        opening, body, done = self.download(client, "RETR /pub/500.bin")
        self.assertEqual(body, (bytes(range(250)) * 2)[100:])
        self.assertEqual(opening, b'150 Sending "/pub/500.bin" (500 bytes). Mode STREAM Type ASCII NO-PRINT.\r\n')
        self.assertEqual(done, b"226 Transfer finished successfully. Data connection closed.\r\n")
        # The offset was used up by the RETR; TYPE clears a new one.
        self.assertEqual(client.cmd("REST 100")[:4], b"350 ")
        self.assertEqual(client.cmd("TYPE I"), b"200 Type is Image (Binary)\r\n")
        self.assertEqual(self.download(client, "RETR /pub/500.bin")[1], bytes(range(250)) * 2)

    def test_rest_then_stor_keeps_the_head_and_ends_with_the_upload(self):
        client = self.login()
        client.cmd("TYPE I")
        self.assertEqual(client.cmd("REST 100")[:4], b"350 ")
        opening, done = self.upload(client, "STOR /pub/500.bin", b"N" * 50)
        self.assertEqual(opening, b'150 Ready to receive "/pub/500.bin". Mode STREAM Type BINARY.\r\n')
        self.assertEqual(done, b"226 Transfer finished successfully. Closing data connection.\r\n")
        with open(self.host("ftp/pub/500.bin"), "rb") as f:
            self.assertEqual(f.read(), (bytes(range(250)) * 2)[:100] + b"N" * 50)

    def test_stor_replaces_appe_appends_or_creates(self):
        client = self.login()
        self.upload(client, "STOR /pub/500.bin", b"new")
        self.assertTrue(self.server.wait_log("deleted due to upload of new file."))
        self.upload(client, "APPE /pub/500.bin", b"+more")
        self.upload(client, "APPE /pub/fresh.txt", b"created")
        with open(self.host("ftp/pub/500.bin"), "rb") as f:
            self.assertEqual(f.read(), b"new+more")
        with open(self.host("ftp/pub/fresh.txt"), "rb") as f:
            self.assertEqual(f.read(), b"created")

    def test_zero_byte_upload_and_download(self):
        client = self.login()
        opening, done = self.upload(client, "STOR /pub/empty", b"")
        self.assertEqual(done, b"226 Transfer finished successfully. Closing data connection.\r\n")
        self.assertEqual(os.path.getsize(self.host("ftp/pub/empty")), 0)
        opening, body, done = self.download(client, "RETR /pub/empty")
        self.assertEqual((opening, body), (b'150 Sending "/pub/empty" ( bytes). Mode STREAM Type ASCII NO-PRINT.\r\n',
                                           b""))

    def test_stou_numbers_taken_names(self):
        self.put("ftp/pub/alice", b"taken")
        client = self.login()
        client.cmd("CWD /pub")
        opening, done = self.upload(client, "STOU", b"one")
        self.assertEqual(opening, b"150 FILE: alice(1)\r\n")
        opening, done = self.upload(client, "STOU alice", b"two")
        self.assertEqual(opening, b"150 FILE: alice(2)\r\n")
        with open(self.host("ftp/pub/alice(2)"), "rb") as f:
            self.assertEqual(f.read(), b"two")

    def test_abor_with_and_without_a_transfer(self):
        client = self.login()
        self.assertEqual(client.cmd("ABOR"), b"226 Abort successful\r\n")
        data = self.passive(client)
        self.assertTrue(client.cmd("STOR /pub/slow.bin").startswith(b"150 "))
        data.sendall(b"partial")
        self.assertEqual(client.cmd("ABOR"), b"426 Transfer aborted. Data connection closed.\r\n")
        self.assertEqual(client.reply(), b"226 Abort successful\r\n")
        self.assertEqual(client.cmd("NOOP"), b"200 Command okay.\r\n")

    def test_client_closing_mid_download(self):
        self.put("ftp/pub/huge.bin", b"\0" * (64 * 1024 * 1024))
        client = self.login()
        data = self.passive(client)
        self.assertTrue(client.cmd("RETR /pub/huge.bin").startswith(b"150 "))
        data.recv(1000)
        data.close()
        self.assertEqual(client.reply(), b"426 Data-connection unexpectally closed. Transfer aborted\r\n")
        self.assertEqual(client.cmd("NOOP"), b"200 Command okay.\r\n")

    def test_open_failure_gives_453_and_no_opening(self):
        client = self.login()
        self.passive(client)
        self.assertEqual(client.cmd("RETR /pub/500.bin/x"), b"550 Permission denied.\r\n")
        # Another program's lock refuses the open whoever the server runs as (root reads every file).
        with open(self.host("ftp/pub/500.bin"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            data = self.passive(client)
            self.assertEqual(client.cmd("RETR /pub/500.bin"),
                             b"453 Failed to open file for read. Connection closed.\r\n")
            self.assertEqual(read_all(data), b"")
            fcntl.flock(held, fcntl.LOCK_SH)
            for command in ("STOR", "APPE"):
                with self.subTest(command=command):
                    data = self.passive(client)
                    self.assertEqual(client.cmd(f"{command} /pub/500.bin"),
                                     b"453 Failed to open file for write. Connection closed.\r\n")
                    self.assertEqual(read_all(data), b"")
        with open(self.host("ftp/pub/500.bin"), "rb") as f:
            self.assertEqual(f.read(), bytes(range(250)) * 2)


class Ratios(TransferTestCase):
    def accounts(self):
        return [user("alice", [root_entry(**ALL_PERMS)], ratio_mode=1, ratio_unit=0, ratio_for_each=1, ratio_put=1),
                user("kbob", [root_entry(**ALL_PERMS)], ratio_mode=1, ratio_unit=1, ratio_for_each=1, ratio_put=1)]

    def make_tree(self):
        self.put("ftp/pub/3k.bin", b"k" * 3000)

    def test_file_ratio_refuses_until_an_upload(self):
        client = self.login()
        self.assertEqual(client.cmd("RETR /pub/3k.bin"),
                         b"450- Download limit exeeded. Please upload and try again.\r\n450 Credit: 0 file(s).\r\n")
        self.upload(client, "STOR /pub/up.bin", b"u")
        self.assertEqual(self.download(client, "RETR /pub/3k.bin")[1], b"k" * 3000)
        self.assertTrue(client.cmd("RETR /pub/3k.bin").startswith(b"450- Download limit exeeded."))

    def test_kbyte_ratio_counts_the_requested_size(self):
        client = self.login("kbob")
        self.assertEqual(client.cmd("RETR /pub/3k.bin"),
                         b"450- Download limit exeeded. Please upload and try again.\r\n"
                         b"450- You can take 1 bytes(s) for each 1 bytes(s) you upload.\r\n"
                         b"450 Credit: 0 Kbytes.  Length of requested file: 3 Kbytes.\r\n")
        self.upload(client, "STOR /pub/up.bin", b"u" * 1500)  # counts 2 Kbytes
        self.assertTrue(client.cmd("RETR /pub/3k.bin").startswith(b"450- "))
        self.upload(client, "STOR /pub/up2.bin", b"")  # counts 1 Kbyte: 3 in all
        self.assertEqual(self.download(client, "RETR /pub/3k.bin")[1], b"k" * 3000)


class FreeSpace(TransferTestCase):
    options = {"Minumum Free Diskspace to allow Upload": 2 ** 31 - 1}

    def test_upload_below_the_minimum_is_refused(self):
        client = self.login()
        reply = client.cmd("STOR /pub/x.bin")
        self.assertRegex(reply, rb"^552 Low on free diskspace \(\d+ Kb available\)\. Upload denied\.\r\n$")
        self.assertFalse(os.path.exists(self.host("ftp/pub/x.bin")))


class Listings(TransferTestCase):
    def make_tree(self):
        year = time.localtime().tm_year
        self.put("ftp/pub/now.txt", b"n", mtime=time.mktime((year, 3, 4, 5, 6, 0, 0, 0, -1)))
        self.put("ftp/pub/old.txt", b"oo", mtime=time.mktime((2001, 7, 8, 9, 10, 0, 0, 0, -1)))
        self.put("ftp/pub/later.txt", b"lll", mtime=time.mktime((year + 2, 1, 2, 3, 4, 0, 0, 0, -1)))

    def listing(self, client, command):
        opening, body, done = self.download(client, command)
        self.assertEqual(done, b"226 Transfer finished successfully. Data connection closed.\r\n")
        return opening, body

    def test_list_is_long_even_with_c_and_names_its_argument(self):
        client = self.login()
        opening, body = self.listing(client, "LIST -C /pub")
        self.assertEqual(opening, b"150 Opening ASCII NO-PRINT mode data connection for ls -C /pub.\r\n")
        lines = body.split(b"\r\n")
        self.assertEqual(lines[0], b"total 123")
        self.assertTrue(all(line.startswith(b"-rwxrwxrwx") for line in lines[1:-1]), body)
        client.cmd("CWD /pub")
        self.assertEqual(self.listing(client, "LIST")[0],
                         b"150 Opening ASCII NO-PRINT mode data connection for ls -l.\r\n")

    def test_nlst_names_long_with_l_and_line_ends_by_type(self):
        client = self.login()
        body = self.listing(client, "NLST /pub")[1]
        self.assertEqual(sorted(body.split(b"\r\n")[:-1]), [b"later.txt", b"now.txt", b"old.txt", b"readme.txt"])
        client.cmd("TYPE I")
        body = self.listing(client, "NLST -l /pub")[1]
        self.assertNotIn(b"\r", body)
        self.assertEqual(body.split(b"\n")[0], b"total 123")

    def test_patterns_and_one_named_file(self):
        client = self.login()
        star = self.listing(client, "NLST /pub/*")[1]
        self.assertEqual(self.listing(client, "NLST /pub/*.*")[1], star)
        body = self.listing(client, "LIST /pub/old.txt")[1]
        self.assertEqual(body, b"-rwxrwxrwx  1 ftp      ftp             2 Jul  8  2001 old.txt\r\n")

    def test_dates_of_this_year_older_and_later_years(self):
        client = self.login()
        body = self.listing(client, "LIST /pub")[1].decode()
        self.assertIn(" Mar  4 05:06 now.txt", body)
        self.assertIn(" Jul  8  2001 old.txt", body)
        self.assertIn(" Jan  2  1990 later.txt", body)

    def test_missing_directory_is_refused(self):
        client = self.login()
        self.assertEqual(client.cmd("LIST /nowhere/at/all"), b"550 Permission denied.\r\n")


class RecursionDisabled(TransferTestCase):
    options = {"Disable Recursive LIST": 1}

    def test_recursive_listing_is_refused(self):
        client = self.login()
        self.passive(client)
        self.assertEqual(client.cmd("NLST -R /pub"), b"550 Recursive directory listings are disabled.\r\n")
        self.assertEqual(client.cmd("LIST -lR"), b"550 Recursive directory listings are disabled.\r\n")


class Port20(TransferTestCase):
    options = {"Suspend port20": 0}

    def test_active_connection_comes_from_port_20(self):
        if os.geteuid() != 0:
            self.skipTest("binding port 20 needs root")
        self.put("ftp/pub/a.bin", b"from twenty")
        client = self.login()
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            client.cmd(f"PORT 127,0,0,1,{port >> 8},{port & 255}")
            self.assertTrue(client.cmd("RETR /pub/a.bin").startswith(b"150 "))
            conn, peer = listener.accept()
            with conn:
                self.assertEqual((peer[1], read_all(conn)), (20, b"from twenty"))
        self.assertTrue(client.reply().startswith(b"226 "))


class RecordedTransfers(TransferTestCase):
    def setUp(self):
        super().setUp()
        self.server.stop()
        with open(self.server.path("VezOvazor.ini"), "a", newline="\r\n") as f:
            f.write("[IS_LOG]\nLK_DBDATALOGFILE=data.dbg\nWu-ftpd log file=xfer.log\n")
        self.server.start()

    def test_buffered_download_while_recording_and_the_transfer_log(self):
        payload = bytes(range(256)) * 300
        self.put("ftp/pub/rec.bin", payload)
        client = self.login()
        client.cmd("TYPE I")
        self.assertEqual(self.download(client, "RETR /pub/rec.bin")[1], payload)
        self.upload(client, "STOR /pub/back.bin", payload[:1000])
        self.assertTrue(self.server.wait_log(" alice ftp 0 *\n", name="xfer.log"))
        lines = self.server.log_text("xfer.log").splitlines()
        self.assertRegex(lines[0], r" \d+ 127\.0\.0\.1 76800 D:\\ftp\\pub\\rec\.bin b _ o r alice ftp 0 \*$")
        self.assertRegex(lines[1], r" 127\.0\.0\.1 1000 D:\\ftp\\pub\\back\.bin b _ i r alice ftp 0 \*$")
        with open(self.server.path("data.dbg"), "rb") as f:
            recorded = f.read()
        self.assertIn(b"[>> 16384]" + payload[:16384], recorded)
        self.assertIn(b"[<< 1000]" + payload[:1000], recorded)


if __name__ == "__main__":
    unittest.main()
