"""Transfers that cannot lie or destroy, tried as a hostile client would: resume offsets past the end
of a file, uploads over a file that end before their first byte, a data connection reset in the
middle of an upload, and the header of an index listing."""
import glob
import os
import socket
import struct
import time
import unittest

from test_transfer_commands import TransferTestCase, read_all

OLD = bytes(range(250)) * 2  # 500 bytes
FAILED_RESUME = b"451 Failed to resume at virtual file. Connection closed.\r\n"


def read_until_closed(sock):
    """What the server sent before closing; a connection still waiting in the closed listener's
    queue is reset instead, which is just as closed."""
    try:
        return read_all(sock)
    except ConnectionResetError:
        return b""


class ResumeOffsets(TransferTestCase):
    def make_tree(self):
        self.put("ftp/pub/500.bin", OLD)

    def content(self, relative="ftp/pub/500.bin"):
        with open(self.host(relative), "rb") as f:
            return f.read()

    def test_offset_past_the_end_refuses_retr_and_stor(self):
        cases = [
            # (offset, command): the transfer is refused and no file changes.
            ("501", "RETR /pub/500.bin"),
            ("99999999999999999999", "RETR /pub/500.bin"),
            ("501", "STOR /pub/500.bin"),
            ("1099511627776", "STOR /pub/500.bin"),
            ("99999999999999999999", "STOR /pub/500.bin"),
            ("10", "STOR /pub/missing.bin"),
        ]
        client = self.login()
        client.cmd("TYPE I")
        for offset, command in cases:
            with self.subTest(offset=offset, command=command):
                self.assertEqual(client.cmd(f"REST {offset}")[:4], b"350 ")
                data = self.passive(client)
                self.assertEqual(client.cmd(command), FAILED_RESUME)
                self.assertEqual(read_until_closed(data), b"")
                # Closed at once: a session holds only a few data connections, and one the client
                # leaves open still counts against them.
                data.close()
                self.assertEqual(client.cmd("NOOP"), b"200 Command okay.\r\n")
                self.assertEqual(self.content(), OLD)
                self.assertFalse(os.path.exists(self.host("ftp/pub/missing.bin")))
        self.assertTrue(self.server.wait_log("XmitFile(): Resume offset 1099511627776 is past the end of the file."))

    def test_offset_at_the_end_sends_nothing_and_appends(self):
        client = self.login()
        client.cmd("TYPE I")
        client.cmd("REST 500")
        opening, body, done = self.download(client, "RETR /pub/500.bin")
        self.assertEqual((body, done[:4]), (b"", b"226 "))
        client.cmd("REST 500")
        self.assertEqual(self.upload(client, "STOR /pub/500.bin", b"tail")[1][:4], b"226 ")
        self.assertEqual(self.content(), OLD + b"tail")

    def test_appe_and_stou_never_see_the_offset(self):
        client = self.login()
        client.cmd("TYPE I")
        client.cmd("REST 1099511627776")
        self.assertEqual(self.upload(client, "APPE /pub/500.bin", b"+")[1][:4], b"226 ")
        client.cmd("REST 1099511627776")
        self.assertEqual(self.upload(client, "STOU /pub/500.bin", b"unique")[1][:4], b"226 ")
        self.assertEqual(self.content(), OLD + b"+")
        self.assertEqual(self.content("ftp/pub/500.bin(1)"), b"unique")


class UploadsOverAFile(TransferTestCase):
    def make_tree(self):
        self.put("ftp/pub/keep.txt", b"precious content\n")

    def content(self):
        with open(self.host("ftp/pub/keep.txt"), "rb") as f:
            return f.read()

    def leftovers(self):
        return glob.glob(os.path.join(self.host("ftp/pub"), ".zarn-upload.*"))

    def wait_received(self, count):
        """Until the server has taken `count` bytes of the running upload into its file."""
        deadline = time.time() + 5
        while time.time() < deadline:
            if any(os.path.getsize(p) == count for p in self.leftovers()):
                return
            time.sleep(0.05)
        self.fail("the upload's bytes never reached its file")

    def test_upload_aborted_before_its_first_byte_leaves_the_file_whole(self):
        client = self.login()
        for prefix in ([], ["REST 5"]):
            with self.subTest(prefix=prefix):
                for command in prefix:
                    self.assertEqual(client.cmd(command)[:4], b"350 ")
                self.passive(client)
                self.assertTrue(client.cmd("STOR /pub/keep.txt").startswith(b"150 "))
                self.assertEqual(client.cmd("ABOR"), b"426 Transfer aborted. Data connection closed.\r\n")
                self.assertEqual(client.reply(), b"226 Abort successful\r\n")
                self.assertEqual(self.content(), b"precious content\n")
                self.assertEqual(self.leftovers(), [])

    def test_session_ending_before_the_first_byte_leaves_the_file_whole(self):
        client = self.login()
        self.passive(client)
        self.assertTrue(client.cmd("STOR /pub/keep.txt").startswith(b"150 "))
        client.close()
        deadline = time.time() + 5
        while self.leftovers() and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.leftovers(), [])
        self.assertEqual(self.content(), b"precious content\n")

    def test_running_upload_is_hidden_and_replaces_the_file_at_its_end(self):
        client = self.login()
        client.cmd("TYPE I")
        data = self.passive(client)
        self.assertTrue(client.cmd("STOR /pub/keep.txt").startswith(b"150 "))
        data.sendall(b"new ")
        self.wait_received(4)
        self.assertEqual(self.content(), b"precious content\n")
        # Another session sees the old file in the listing and never the upload's own file.
        other = self.login()
        opening, body, done = self.download(other, "NLST -a /pub")
        self.assertEqual(sorted(body.split(b"\r\n")[:-1]), [b".", b"..", b"keep.txt", b"readme.txt"])
        # The file being replaced is held as the file being written always was.
        self.passive(other)
        self.assertEqual(other.cmd("RETR /pub/keep.txt"), b"453 Failed to open file for read. Connection closed.\r\n")
        data.sendall(b"content")
        data.close()
        self.assertEqual(client.reply(), b"226 Transfer finished successfully. Closing data connection.\r\n")
        self.assertEqual(self.content(), b"new content")
        self.assertEqual(self.leftovers(), [])
        self.assertTrue(self.server.wait_log("deleted due to upload of new file."))

    def test_reset_during_an_upload_gets_a_final_reply_and_keeps_what_came(self):
        client = self.login()
        client.cmd("TYPE I")
        data = self.passive(client)
        self.assertTrue(client.cmd("STOR /pub/keep.txt").startswith(b"150 "))
        data.sendall(b"x" * 1000)
        self.wait_received(1000)
        data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        data.close()  # a reset, not an orderly close
        self.assertTrue(client.reply().startswith(b"426 "))
        self.assertEqual(client.cmd("NOOP"), b"200 Command okay.\r\n")
        # A broken upload stays as far as it came, so the client can resume it.
        self.assertEqual(self.content(), b"x" * 1000)
        self.assertEqual(self.leftovers(), [])


class IndexListing(TransferTestCase):
    def test_index_header_names_the_client_path(self):
        client = self.login()
        opening, body, done = self.download(client, "LIST -I /pub")
        first = body.split(b"\r\n")[0]
        self.assertTrue(first.startswith(b"ZARN-DOZI 1.67-04: Index of /pub at "), first)
        self.assertNotIn(self.drive.encode(), body)
        self.assertNotIn(b"D:\\", body)


if __name__ == "__main__":
    unittest.main()
