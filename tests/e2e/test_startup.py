"""Start-up and shutdown of a node, as a sysop's restart script sees them."""
import os
import signal
import time
import unittest

from zqtest import Board, screen_attribute, screen_rows, stop, wait_for


class StartupFailures(unittest.TestCase):
    def setUp(self):
        self.board = Board(write_config=False)

    def tearDown(self):
        self.board.cleanup()

    def test_missing_configuration(self):
        result = self.board.run()
        out = result.stdout.decode("latin-1")
        self.assertEqual(result.returncode, 3)
        self.assertIn("Configuration File ZQ-BBS.CFG Not Found -- abort", out)
        self.assertIn("Abnormal Shutdown - Code 3", out)
        self.assertLess(out.index("Not Found"), out.index("Abnormal Shutdown"))

    def test_named_configuration_missing(self):
        result = self.board.run(["OTHER.CFG"])
        self.assertEqual(result.returncode, 3)
        self.assertIn(b"Configuration File OTHER.CFG Not Found -- abort", result.stdout)

    def test_short_configuration(self):
        self.board.write_config({})
        path = self.board.path("ZQ-BBS.CFG")
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        with open(path, "wb") as f:
            f.write(b"\r\n".join(lines[:1122]) + b"\r\n")
        result = self.board.run()
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"Premature End of File or Empty Line Found -- Abort", result.stdout)
        self.assertIn(b"Abnormal Shutdown - Code 2", result.stdout)

    def test_fatal_settings(self):
        cases = [
            ({"modem_port": "9"}, 8, b"Com Port Number Specified is Too High - Abort"),
            ({"use_resident_driver": "N"}, 22, b"Abort - ZQCOMM Not Loaded.  Please Load and Try Again."),
            ({"node_number": "0"}, 2, b"Abort"),
        ]
        for lines, code, text in cases:
            with self.subTest(lines=lines):
                self.board.write_config(lines)
                result = self.board.run()
                self.assertEqual(result.returncode, code)
                self.assertIn(text, result.stdout)
                self.assertIn(b"Abnormal Shutdown - Code %d" % code, result.stdout)


class RunningNode(unittest.TestCase):
    def setUp(self):
        self.board = Board({"board_name": "Test Board", "max_baud_rate": "9600"})
        self.screen = self.board.path("screen.bin")

    def tearDown(self):
        self.board.cleanup()

    def start(self, args=()):
        node, held = self.board.start_at_banner(args, ZQBBS_SCREEN=self.screen)
        rows = screen_rows(self.screen)
        held.close()
        self.assertTrue(rows and "Single User System" in rows[22], "the banner is not on the screen")
        return node, rows

    def test_banner_and_shutdown(self):
        node, rows = self.start()
        text = "Configuration File Loaded:   ZQ-BBS.CFG"
        self.assertEqual(rows[19][(80 - len(text)) // 2:].rstrip(), text)
        self.assertEqual(rows[18][(80 - len("Test Board")) // 2:].rstrip(), "Test Board")
        self.assertEqual(rows[20][29:].rstrip(), "Maximum Baud Rate:   9600")
        self.assertEqual(rows[21][33:].rstrip(), "    comm port:   2")
        self.assertEqual(rows[22][31:].rstrip(), "Single User System")
        self.assertEqual(rows[15], "\u00cd" * 80)
        self.assertEqual(screen_attribute(self.screen, 22, 31), 0x0E)

        # Keyboard interrupts do not stop a node; SIGTERM is the sysop's shutdown.
        node.send_signal(signal.SIGINT)
        time.sleep(0.3)
        self.assertIsNone(node.poll())
        code, out, _ = stop(node)
        self.assertEqual(code, 99)
        self.assertIn("ALT-X Shutdown Request", out)

    def test_idle_node_uses_no_cpu(self):
        node, _ = self.start()
        with open(f"/proc/{node.pid}/stat") as f:
            before = f.read().split()
        time.sleep(2.0)
        with open(f"/proc/{node.pid}/stat") as f:
            after = f.read().split()
        ticks = (int(after[13]) + int(after[14])) - (int(before[13]) + int(before[14]))
        stop(node)
        # A clock tick is 10 ms: an idle node may be charged a tick now and then, never a spin.
        self.assertLessEqual(ticks, 5)


if __name__ == "__main__":
    unittest.main()
