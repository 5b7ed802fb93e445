"""Terminal mode at the sysop's console, keys on the node's stdin: a new phone book, an entry added
(the file compared byte for byte), the entry dialled through the line's modem to a second node of
the same board, a log-on there as a caller, a Zmodem download from it into the terminal's folder,
the hang-up and the way back to waiting for calls."""
import os
import struct
import subprocess
import time
import unittest

from callers import SocketCaller, free_port, log_off, log_on
from zqtest import Board, program, screen_rows, stop, wait_for

ALT_B, ALT_D, ALT_F, ALT_H, ALT_T = b"\x1bb", b"\x1bd", b"\x1bf", b"\x1bh", b"\x1bt"
PAGE_DOWN = b"\x1b[6~"
CONFIG = {"board_name": "Test Board", "max_baud_rate": "9600", "new_caller_level": "10",
          "level_calls_per_day[10]": "9"}
PAYLOAD = os.urandom(40_000) + bytes(range(256)) * 16


def zero_text(text, width):
    return text.encode("latin-1").ljust(width, b"\0")


class CaptureStream:
    """What the remote side sent, read from the terminal's capture file as it grows."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.seen = b""

    def expect(self, *texts, timeout=60):
        wanted = [t.encode("latin-1") for t in texts]
        deadline = time.monotonic() + timeout
        while True:
            found = [(self.seen.find(w), i, w) for i, w in enumerate(wanted) if w in self.seen]
            if found:
                at, index, text = min(found)
                self.seen = self.seen[at + len(text):]
                return index
            if time.monotonic() > deadline:
                raise AssertionError(f"time-out waiting for {texts!r}; last text {self.seen[-300:]!r}")
            try:
                with open(self.path, "rb") as f:
                    f.seek(self.offset)
                    data = f.read()
            except FileNotFoundError:
                data = b""
            self.offset += len(data)
            self.seen += data
            if not data:
                time.sleep(0.05)


class TerminalMode(unittest.TestCase):
    def setUp(self):
        self.board = Board(CONFIG)
        self.board.write_config({**{k: v for k, v in CONFIG.items()}, "node_number": "2", "modem_port": "3"},
                                "NODE2.CFG")
        self.write("drive_c/FILES/PAYLOAD.BIN", PAYLOAD)
        self.remote_port = free_port()
        self.remote_screen = self.board.path("screen2.bin")
        self.remote = subprocess.Popen(
            [program("zq-bbs"), "NODE2.CFG"], cwd=self.board.dir, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=self.board.env(ZQBBS_COM3=f"telnet:127.0.0.1:{self.remote_port}", ZQBBS_SCREEN=self.remote_screen))
        self.screen = self.board.path("screen1.bin")
        self.node = subprocess.Popen(
            [program("zq-bbs"), "ZQ-BBS.CFG"], cwd=self.board.dir, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=self.board.env(ZQBBS_COM2=f"telnet:127.0.0.1:{free_port()}", ZQBBS_SCREEN=self.screen))

    def tearDown(self):
        for process in (self.node, self.remote):
            if process.poll() is None:
                stop(process)
        self.board.cleanup()

    def write(self, relative, data):
        path = self.board.path(*relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def rows(self, path=None):
        return screen_rows(path or self.screen) or [""] * 25

    def on_screen(self, text, timeout=30):
        found = wait_for(lambda: any(text in row for row in self.rows()), timeout)
        self.assertTrue(found, f"{text!r} never shown; screen:\n" + "\n".join(self.rows()))

    def press(self, keys):
        self.node.stdin.write(keys)
        self.node.stdin.flush()
        time.sleep(0.2)

    def register_on_remote(self):
        """The caller who will call from the terminal, registered by a direct call first."""
        self.assertTrue(wait_for(lambda: any("Waiting for Call" in r for r in self.rows(self.remote_screen)), 60))
        caller = SocketCaller(self.remote_port, telnet=True)
        log_on(caller, "jane doe", "hidden")
        self.assertTrue(log_off(caller))
        caller.close()
        self.assertTrue(wait_for(lambda: self.rows(self.remote_screen)[0].startswith("ZQ-BBS: Waiting for Call")
                                 or any("Waiting for Call" in r for r in self.rows(self.remote_screen)), 60))

    def test_dial_log_on_download_and_hang_up(self):
        self.register_on_remote()
        self.on_screen("Waiting for Call", 60)

        # A new phone book: its parameters first.
        self.press(ALT_T)
        self.on_screen("Enter New Parameters:")
        self.press(b"ATZ\rATD\r\r30\r")
        self.on_screen("ZQ-BBS Terminal Mode. Depress ALT-B to return to BBS")
        self.press(ALT_D)
        self.on_screen("Dialing Directory")
        self.press(b"e")
        self.on_screen("Edit Which Entry?")
        self.press(b"1\r")
        self.on_screen("Edit Phone Book Entry   1")
        number = f"127.0.0.1:{self.remote_port}"
        self.press(b"Node Two\r" + number.encode() + b"\r9600\rn\r8\r1\r")
        self.on_screen("001 Node Two       " + number[:14] + " 9600")   # the number shown in 14 columns

        with open(self.board.path("drive_c", "ZQ-BBS", "ZQ-BBS.PHN"), "rb") as f:
            book = f.read()
        header = zero_text("ATD", 50) + zero_text("", 50) + struct.pack("<H", 30) + zero_text("ATZ", 154)
        entry = (zero_text("Node Two", 30) + zero_text(number, 15) + zero_text("9600", 6) + b"N" +
                 struct.pack("<HH", 8, 1) + bytes(80))
        self.assertEqual(book, header + entry + bytes(29 * 136))

        # Capture what the remote side sends, then dial entry 1.
        self.press(b"\x1b")
        self.press(ALT_F)
        self.press(b"CAPTURE.TXT\r")
        remote = CaptureStream(self.board.path("CAPTURE.TXT"))
        self.press(ALT_D)
        self.on_screen("Dialing Directory")
        self.press(b"d")
        self.on_screen("Dial Which Entry?")
        self.press(b"1\r")
        self.on_screen(f"Dialing Node Two:   {number}, Baud Rate = 9600 (8,N,1)")
        remote.expect("Do You Want Graphics (y/N)? ")
        self.on_screen("Do You Want Graphics (y/N)?")
        self.on_screen("Online")

        # Log on as the caller, by the keys of the sysop.
        self.press(b"n\r")
        answers = {"What is your First Name? ": "jane doe", "Enter Your Password: ": "hidden",
                   "Which Bulletin": "", "Depress [Enter]": "", "Check for New Messages to You (Y/n)? ": "n"}
        prompts = list(answers)
        while (index := remote.expect(*prompts, "Command: ")) < len(prompts):
            self.press(answers[prompts[index]].encode() + b"\r")

        # A Zmodem download: the remote board sends, the terminal receives into its folder.
        self.press(b"d\r")
        remote.expect("]uit to Main Menu: ")
        self.press(b"p")
        remote.expect("(Enter \"Q\" to Abort): ")
        self.press(b"PAYLOAD.BIN\r")
        remote.expect("(Enter \"Q\" to Abort): ")
        self.press(b"\r")
        remote.expect("Ready to Begin Download")
        self.press(PAGE_DOWN)
        self.on_screen("Select Transfer Protocol:")
        self.on_screen("[Z]modem")
        self.press(b"z")
        self.on_screen("FileName You're Receiving (Depress Enter to Abort)?")
        self.press(b"GOT.BIN\r")
        target = self.board.path("GOT.BIN")
        self.assertTrue(wait_for(lambda: os.path.exists(target) and os.path.getsize(target) == len(PAYLOAD), 60))
        remote.expect("Command: ")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), PAYLOAD)

        # Hang up, back to waiting for calls.
        self.press(ALT_H)
        self.on_screen("Offline")
        self.assertTrue(wait_for(lambda: any("Caller Hung Up" in r or "Waiting for Call" in r
                                             for r in self.rows(self.remote_screen)), 30))
        self.press(ALT_B)
        self.on_screen("Waiting for Call")
        code, _, _ = stop(self.node)
        self.assertEqual(code, 99)


if __name__ == "__main__":
    unittest.main()
