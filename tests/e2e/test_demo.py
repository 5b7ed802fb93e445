"""The demonstration board as scripts/demo lays it out and starts it, called as a newcomer would:
a new caller registers, reads the bulletin menu and the help, and calls again the same day."""
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from callers import TelnetClient, free_port, identify
from zqtest import screen_rows, wait_for

SOURCE = os.environ.get("ZQ_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DEMO = os.path.join(SOURCE, "scripts", "demo")


class DemoBoard(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zqbbs-demo-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("ZQBBS_")}
        self.env["ZQBBS_SHM"] = "/zqbbs-test-" + os.path.basename(self.dir)

    def demo(self, *args, **kwargs):
        return subprocess.run([DEMO, "--board", self.dir] + list(args), env=self.env, capture_output=True,
                              timeout=60, **kwargs)

    def text(self, *parts):
        with open(os.path.join(self.dir, "drive_c", "ZQ-BBS", *parts), "rb") as f:
            return f.read()

    def test_layout_keeps_the_sysops_edits(self):
        self.assertEqual(self.demo("--layout-only").returncode, 0)
        self.assertIn(b"Bulletins available:\r\n", self.text("TEXT", "BULL000"))
        self.assertTrue(self.text("TEXT", "GOODBYE").startswith(b"\r\n"), "GOODBYE starts on a new line")
        self.assertTrue(self.text("HELP", "HELPB"))
        self.assertFalse(any(byte > 127 for byte in self.text("TEXT", "NEWMENU")))
        with open(os.path.join(self.dir, "drive_c", "ZQ-BBS", "TEXT", "WELCOME"), "wb") as f:
            f.write(b"The sysop's own welcome\r\n")
        self.assertEqual(self.demo("--layout-only").returncode, 0)
        self.assertEqual(self.text("TEXT", "WELCOME"), b"The sysop's own welcome\r\n")
        with open(os.path.join(self.dir, "ZQ-BBS.CFG"), "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertEqual(lines[64], b"ZQ-BBS Demo Board")
        self.assertLessEqual(len(lines[64]), 25)

    def test_a_newcomer_calls_twice(self):
        port = free_port()
        screen = os.path.join(self.dir, "screen.bin")
        node = subprocess.Popen([DEMO, "--board", self.dir, "--no-build", "--port", str(port)],
                                env=dict(self.env, ZQBBS_SCREEN=screen), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            waiting = wait_for(lambda: (r := screen_rows(screen)) and "Waiting for Call" in r[2], timeout=60)
            self.assertTrue(waiting, "the demo node never waited for a call")
            self.assertIn(f"COM2 telnet 127.0.0.1:{port}", screen_rows(screen)[18])
            for first in (True, False):
                self.call(port, first)
                wait_for(lambda: (r := screen_rows(screen)) and "Waiting for Call" in r[2], timeout=60)
        finally:
            node.send_signal(signal.SIGTERM)
            node.communicate(timeout=20)

    def call(self, port, first):
        # "C": a computer that is no PC; everything it is sent must be plain ASCII.
        caller = TelnetClient(port)
        identify(caller, "jane doe", "hidden", graphics="c", first=first)
        # A level 1 caller is shown every news file.
        caller.expect("News: the demonstration board is up.")
        caller.answer("Depress [Enter]", "")
        caller.expect("Bulletins available:")
        caller.expect("1 - About this board")
        caller.answer("Which Bulletin", "1")
        caller.expect("About this board: a demonstration")
        caller.answer("Which Bulletin", "")
        caller.answer("Depress [Enter]", "")
        caller.answer("Check for New Messages to You (Y/n)? ", "n")
        caller.expect("ZQ-BBS Demo Board - New Callers")
        caller.expect("Command: ")
        self.assertFalse([c for c in caller.before if ord(c) > 127], "a byte above 127 in the menu")
        caller.answer("> ", "h")
        caller.expect("Depress Key You Need Help On, or [Enter] to Quit: ")
        caller.send("b")
        caller.expect("The bulletin menu lists the sysop's bulletins.")
        caller.expect("Depress Key You Need Help On, or [Enter] to Quit: ")
        caller.send("\r")
        caller.answer("> ", "g")
        caller.answer("  ", "n")
        self.assertTrue(caller.until_closed(), "the node kept the line after the goodbye")
        caller.close()


if __name__ == "__main__":
    unittest.main()
