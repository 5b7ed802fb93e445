"""A node that answers callers on a raw TCP (or telnet) line of its own and waits for the next one after each
call, with the sysop's keys on a pipe and its screen in a file."""
import os
import subprocess
import time

from callers import GRAPHICS, SocketCaller, free_port
from zqtest import Board, program, screen_rows, stop, wait_for

BANNER = "ZQ-BBS: Waiting for Call"


class ListeningNode:
    def __init__(self, lines, port_number=2, config="ZQ-BBS.CFG", board=None, line="raw"):
        self.board = board or Board(write_config=False)
        self.telnet = line == "telnet"
        self.board.write_config({"modem_port": str(port_number), **lines}, config)
        self.port = free_port()
        self.screen = self.board.path(f"screen-{config}.bin")
        self.process = subprocess.Popen(
            [program("zq-bbs"), config], cwd=self.board.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=self.board.env(**{f"ZQBBS_COM{port_number}": f"{line}:127.0.0.1:{self.port}"}, ZQBBS_SCREEN=self.screen))

    def rows(self):
        return screen_rows(self.screen) or [""] * 25

    def wait_until_waiting(self, timeout=60):
        return wait_for(lambda: any(BANNER in row or "Waiting for Call" in row for row in self.rows()), timeout)

    def wait_until_banner(self, timeout=60):
        """Row 0 holds the waiting banner from the end of a call until the next activity."""
        return wait_for(lambda: self.rows()[0].startswith(BANNER), timeout)

    def call(self, timeout=60):
        """A caller once the node answers: a caller who hears BUSY (the node is still hanging up
        the last call) tries again."""
        deadline = time.monotonic() + timeout
        while True:
            line = SocketCaller(self.port, telnet=self.telnet)
            try:
                if line.wait_for_text(GRAPHICS, "BUSY", timeout=max(0.0, deadline - time.monotonic())) == 0:
                    return line
            except AssertionError:   # hung up or still silent
                pass
            line.close()
            if time.monotonic() >= deadline:
                raise AssertionError("the node never answered")
            time.sleep(0.3)

    def press(self, keys):
        self.process.stdin.write(keys)
        self.process.stdin.flush()

    def shared_byte(self, offset):
        """One byte of the communications area the board's nodes share."""
        name = self.board.env()["ZQBBS_SHM"].lstrip("/")
        with open(os.path.join("/dev/shm", name), "rb") as f:
            f.seek(offset)
            return f.read(1)[0]

    def set_shared_byte(self, offset, value):
        name = self.board.env()["ZQBBS_SHM"].lstrip("/")
        with open(os.path.join("/dev/shm", name), "r+b") as f:
            f.seek(offset)
            f.write(bytes([value]))

    def stop(self):
        if self.process.poll() is None:
            return stop(self.process)
        out, err = self.process.communicate(timeout=10)
        return self.process.returncode, out.decode("latin-1"), err.decode("latin-1")
