"""Callers whose terminal speaks UTF-8: the ordinary telnet client in a UTF-8 terminal (tmux) sees
the board's box characters as themselves once it answers U at the graphics question; a line set to UTF-8 gets the main menu's box as
Unicode and still takes a Zmodem download byte for byte; a CP437 caller's bytes are unchanged."""
import os
import shutil
import subprocess
import tempfile
import unittest

from callers import GRAPHICS, SocketCaller, free_port, log_on
from zqtest import Board, screen_rows, stop, wait_for

MENU_CP437 = "\xc9\xcd\xcd"                              # the top of the main menu's box
MENU_UTF8 = "\u2554\u2550\u2550".encode("utf-8").decode("latin-1")


class Utf8Callers(unittest.TestCase):
    def start(self, config=None, **env):
        self.board = Board({"board_name": "Test Board", "max_baud_rate": "9600", "level_calls_per_day[10]": "9",
                            "new_caller_level": "10", **(config or {})})
        self.screen = self.board.path("screen.bin")
        self.port = free_port()
        self.node = self.board.start(["ZQ-BBS.CFG"], ZQBBS_COM2=f"telnet:127.0.0.1:{self.port}",
                                     ZQBBS_SCREEN=self.screen, **env)
        ready = wait_for(lambda: (r := screen_rows(self.screen)) and any("Waiting for Call" in row for row in r),
                         timeout=60)
        self.assertTrue(ready, "the node never reached its waiting screen")

    def tearDown(self):
        subprocess.run(["tmux", "-L", self.tmux_socket(), "kill-server"], capture_output=True)
        if self.node.poll() is None:
            stop(self.node)
        self.board.cleanup()

    def tmux_socket(self):
        return "zqutf8-" + str(os.getpid())

    def test_the_telnet_client_in_a_utf8_terminal(self):
        self.start()
        tmux = ["tmux", "-L", self.tmux_socket()]
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "30",
                               f"telnet 127.0.0.1 {self.port}"], check=True, env=env)

        def pane():
            return subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True, env=env).stdout

        self.assertTrue(wait_for(lambda: GRAPHICS.strip() in pane(), timeout=30), pane())
        subprocess.run(tmux + ["send-keys", "u", "Enter"], check=True, env=env)
        # The line of double bars above the name question, drawn as the terminal's own glyphs.
        self.assertTrue(wait_for(lambda: "What is your First Name?" in pane(), timeout=30), pane())
        self.assertIn("\u2550" * 40, pane())

    def test_a_utf8_line_and_a_zmodem_download(self):
        data = bytes(range(256)) * 200 + b"\xcd\xc9\x1b[2J\xff\xff\r\n" * 100
        self.start(ZQBBS_CHARSET2="utf8")
        os.makedirs(self.board.path("drive_c", "FILES"), exist_ok=True)
        with open(self.board.path("drive_c", "FILES", "BIN.DAT"), "wb") as f:
            f.write(data)
        caller = SocketCaller(self.port, telnet=True)
        peer = tempfile.mkdtemp(prefix="zqbbs-peer-")
        try:
            log_on(caller, "jane doe", "hidden")
            self.assertIn(MENU_UTF8, caller.received.decode("latin-1"))
            self.assertNotIn(MENU_CP437, caller.received.decode("latin-1"))
            caller.answer("> ", "d")
            caller.expect("]uit to Main Menu: ")
            caller.send("p")
            for name in ("BIN.DAT", ""):
                caller.answer("(Enter \"Q\" to Abort): ", name)
            caller.expect("Ready to Begin Download")
            status, errors = caller.run_peer(["rz", "-q", "-y"], peer)
            self.assertEqual(status, 0, errors)
            with open(os.path.join(peer, "bin.dat"), "rb") as f:
                self.assertEqual(f.read(), data)
            caller.expect("> ")
        finally:
            caller.close()
            shutil.rmtree(peer, ignore_errors=True)

    def test_a_cp437_caller_gets_the_boards_bytes(self):
        self.start()
        caller = SocketCaller(self.port, telnet=True)
        try:
            log_on(caller, "jane doe", "hidden")
            self.assertIn(MENU_CP437, caller.received.decode("latin-1"))
        finally:
            caller.close()


if __name__ == "__main__":
    unittest.main()
