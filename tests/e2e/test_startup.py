"""Start-up, single instance and ordered shutdown of the real daemon."""
import os
import signal
import subprocess
import unittest

from zarn_harness import DAEMON, CtrlClient, Server


class StartupTest(unittest.TestCase):
    def test_second_instance_is_refused_and_first_shuts_down_in_order(self):
        with Server(online=False) as server:
            server.start(wait_online=False)
            self.assertTrue(server.wait_log("ZARN-DOZI 1.67-04"), server.log_text())
            second = subprocess.run([DAEMON, "--dir", server.dir], capture_output=True, timeout=20)
            self.assertNotEqual(second.returncode, 0)
            self.assertEqual(second.stderr.decode(),
                             "The server is already running. Install to a new directory with another port "
                             "to run multiple servers.\n")
            self.assertIsNone(server.proc.poll(), "the first server keeps running")
            self.assertEqual(server.stop(), 0)
            log = server.log_text()
            start = log.find("] ZARN-DOZI 1.67-04 ")
            end = log.find("Server is shutting down.")
            self.assertGreaterEqual(start, 0, log)
            self.assertGreater(end, start, log)
            self.assertIn("[S ", log)
            # The settings were saved on the way out, every default included.
            with open(server.path("VezOvazor.ini"), "rb") as f:
                ini = f.read().decode("latin-1")
            self.assertIn("LS max threads=3", ini)
            self.assertIn("Allow FXP=0", ini)

    def test_start_line_names_an_unknown_platform(self):
        with Server(online=False) as server:
            server.start(wait_online=False)
            self.assertTrue(server.wait_log(". UNKNOWN\n"), server.log_text())
            self.assertEqual(server.stop(), 0)

    def test_sigint_also_shuts_down_and_a_missing_drive_is_logged(self):
        with Server(online=False, sections={"Drives": {"Q": "/nonexistent/zarn-drive"}}) as server:
            server.start(wait_online=False)
            self.assertTrue(server.wait_log("ZARN-DOZI"))
            server.signal(signal.SIGINT)
            self.assertEqual(server.proc.wait(15), 0)
            self.assertIn("/nonexistent/zarn-drive", server.log_text())

    def test_hangup_writes_the_log_and_the_server_runs_on(self):
        with Server() as server:
            server.start()
            server.signal(signal.SIGHUP)
            client = CtrlClient(server.port)
            self.assertTrue(client.reply().startswith(b"220"))
            self.assertEqual(client.cmd("NOOP"), b"200 Command okay.\r\n")
            client.close()
            self.assertTrue(server.wait_log("ZARN-DOZI"), server.log_text())
            self.assertEqual(server.stop(), 0)

    def test_missing_ini_and_unknown_words_start_with_defaults(self):
        with Server(online=False) as server:
            os.remove(server.path("VezOvazor.ini"))
            server.start("some", "unknown", "-words", wait_online=False)
            self.assertTrue(server.wait_log("ZARN-DOZI"), server.log_text())
            self.assertEqual(server.stop(), 0)

    def test_help_and_bad_folder(self):
        done = subprocess.run([DAEMON, "--help"], capture_output=True, timeout=10)
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"--dir DIR", done.stdout)
        done = subprocess.run([DAEMON, "--dir", "/nonexistent/zarn"], capture_output=True, timeout=10)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"/nonexistent/zarn", done.stderr)


class OdbcModuleTest(unittest.TestCase):
    def run_with_plugin(self, variant):
        from zarn_harness import BUILD_DIR
        env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(BUILD_DIR, "odbc", variant))
        with Server(online=False) as server:
            server.proc = subprocess.Popen([DAEMON, "--dir", server.dir], env=env,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertTrue(server.wait_log("ZARN-DOZI"))
            self.assertEqual(server.stop(), 0)
            return server.log_text()

    def test_plugin_outcomes(self):
        cases = [("ok", "] ODBC log module is loaded and initialized OK.", "[S "),
                 ("zero", "] Failed to initialize the ODBC log module", "[E "),
                 ("noinit", "] Failed to get pointer to Initialize()", "[E ")]
        for variant, line, stamp in cases:
            with self.subTest(variant=variant):
                log = self.run_with_plugin(variant)
                self.assertIn("] Initializing ODBC log module...", log)
                self.assertIn(line, log)
                self.assertIn(stamp, log[log.find(line) - 20:log.find(line)])

    def test_no_plugin_no_lines(self):
        with Server(online=False) as server:
            server.start(wait_online=False)
            self.assertTrue(server.wait_log("ZARN-DOZI"))
            self.assertEqual(server.stop(), 0)
            self.assertNotIn("ODBC", server.log_text())


if __name__ == "__main__":
    unittest.main()
