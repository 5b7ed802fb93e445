"""The caller's data on the node's line: a caller who types (or pastes) far more than the node
reads at once still gets the question answered, on telnet, raw and front-end descriptor lines; a
flood of connections that close at once does not keep a real caller out; a caller who stops
reading loses nothing, and one who never reads again ends the node as a modem refusing to send."""
import os
import socket
import subprocess
import threading
import time
import unittest

from callers import FIRST_NAME, GRAPHICS, TelnetDecoder
from zqtest import Board, program, screen_rows, stop, wait_for

PORT_BASE = 31000 + (os.getpid() % 500) * 4
BURSTS = (60_000, 70_000, 300_000)


class LineCaller:
    """A caller on a TCP connection. Everything the node sends is read at once by a thread of its
    own, as a terminal would; with telnet, the node's offers are refused and its commands kept
    out of the text."""

    def __init__(self, sock, telnet=False):
        sock.settimeout(None)
        self.socket = sock
        # The node's offers are all refused: the line must carry the text either way.
        self.telnet = TelnetDecoder(sock.sendall) if telnet else None
        self.text = bytearray()
        self.seen = bytearray()   # everything ever received, telnet removed
        self.raw_count = 0
        self.closed = False
        self.reading = threading.Event()
        self.reading.set()
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    @classmethod
    def connect(cls, port, telnet=False):
        return cls(socket.create_connection(("127.0.0.1", port), timeout=10), telnet)

    def _read(self):
        while True:
            self.reading.wait()
            try:
                data = self.socket.recv(65536)
            except OSError:
                data = b""
            with self.lock:
                if not data:
                    self.closed = True
                    self.lock.notify_all()
                    return
                self.raw_count += len(data)
                before = len(self.text)
                self.text += self.telnet.decode(data) if self.telnet else data
                self.seen += self.text[before:]
                self.lock.notify_all()

    def expect(self, text, timeout=60):
        wanted = text.encode("latin-1")
        deadline = time.monotonic() + timeout
        with self.lock:
            while wanted not in self.text:
                left = deadline - time.monotonic()
                if self.closed or left <= 0:
                    raise AssertionError(f"never saw {text!r}; got {bytes(self.text[-200:])!r}")
                self.lock.wait(min(left, 1.0))
            del self.text[:self.text.index(wanted) + len(wanted)]

    def send(self, data):
        self.socket.sendall(data)

    def close(self):
        try:
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.socket.close()
        self.reader.join(timeout=5)


def burst(size):
    """Typed-ahead text with no line end in it."""
    piece = b"the quick brown fox jumps over the lazy dog "
    return (piece * (size // len(piece) + 1))[:size]


class BurstAtTheGraphicsQuestion:
    """A burst of text and then "n" Enter at the first question: the question is answered and the
    next one asked, whatever the size of the burst."""

    def answer_after_burst(self, caller, size):
        caller.expect(GRAPHICS)
        sender = threading.Thread(target=caller.send, args=(burst(size) + b"n\r",))
        sender.start()
        caller.expect(FIRST_NAME, timeout=120)
        sender.join(timeout=30)


class WaitingNode:
    """A node on a listening line, waiting for a call."""

    protocol = None
    port = None

    def setUp(self):
        self.board = Board({"board_name": "Test Board", "max_baud_rate": "9600"})
        self.screen = self.board.path("screen.bin")
        self.node = self.board.start(["ZQ-BBS.CFG"], ZQBBS_COM2=f"{self.protocol}:127.0.0.1:{self.port}",
                                     ZQBBS_SCREEN=self.screen)
        waiting = wait_for(lambda: (rows := screen_rows(self.screen)) and any("Waiting for Call" in r for r in rows),
                           timeout=60)
        self.assertTrue(waiting, "the node never reached its waiting screen")

    def tearDown(self):
        if self.node.poll() is None:
            stop(self.node)
        self.board.cleanup()


class ListeningLine(BurstAtTheGraphicsQuestion, WaitingNode):
    def test_bursts_at_the_graphics_question(self):
        for size in BURSTS:
            with self.subTest(burst=size):
                caller = LineCaller.connect(self.port, telnet=self.protocol == "telnet")
                try:
                    self.answer_after_burst(caller, size)
                finally:
                    caller.close()
        self.assertIsNone(self.node.poll())


class TelnetLine(ListeningLine, unittest.TestCase):
    protocol = "telnet"
    port = PORT_BASE


class RawLine(ListeningLine, unittest.TestCase):
    protocol = "raw"
    port = PORT_BASE + 1


class FrontEndLine(BurstAtTheGraphicsQuestion, unittest.TestCase):
    """A front end answers each call and starts a node on the connection."""

    def setUp(self):
        self.board = Board({"board_name": "Test Board", "max_baud_rate": "9600", "front_end_mode": "Y"})

    def tearDown(self):
        self.board.cleanup()

    def test_bursts_at_the_graphics_question(self):
        for size in BURSTS:
            with self.subTest(burst=size):
                listener = socket.socket()
                listener.bind(("127.0.0.1", 0))
                listener.listen(1)
                caller = LineCaller.connect(listener.getsockname()[1])
                connection, _ = listener.accept()
                listener.close()
                fd = connection.fileno()
                node = subprocess.Popen([program("zq-bbs"), "ZQ-BBS.CFG", "9600"], cwd=self.board.dir,
                                        env=self.board.env(ZQBBS_COM2=f"fd:{fd}"), pass_fds=(fd,),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                connection.close()
                try:
                    self.answer_after_burst(caller, size)
                finally:
                    caller.close()
                    if node.poll() is None:
                        node.wait(timeout=30)


class Flood(WaitingNode, unittest.TestCase):
    """500 connections that close at once, then a real caller: the flood leaves no trace."""

    protocol = "telnet"
    port = PORT_BASE + 2

    def test_real_caller_answered_after_a_flood(self):
        started = time.monotonic()
        for _ in range(500):
            socket.create_connection(("127.0.0.1", self.port), timeout=30).close()
        flood_seconds = time.monotonic() - started
        arrived = time.monotonic()
        caller = LineCaller.connect(self.port, telnet=True)
        try:
            # The modem's answer brings the telnet offers; a busy line would close instead.
            answered = wait_for(lambda: caller.raw_count > 0 or caller.closed, timeout=60)
            answered_seconds = time.monotonic() - arrived
            self.assertTrue(answered and not caller.closed, "the caller was not answered")
            caller.expect("On Line")
            caller.expect(GRAPHICS)
        finally:
            caller.close()
        # Generous bounds: a line that rang each connection took over a minute and said BUSY.
        self.assertLess(flood_seconds, 30)
        self.assertLess(answered_seconds, 5)


WELCOME_LINES = 28000


def welcome_text():
    # Long lines: the kernel's buffers on a loopback connection take megabytes before the node
    # has to hold anything itself.
    filler = b"long enough to fill the caller's buffers quickly " * 5
    return b"".join(b"Line %05d of the welcome text, %s\r\n" % (n, filler) for n in range(WELCOME_LINES))


class StalledReader(unittest.TestCase):
    """A caller that stops reading while the node sends a long welcome: the node waits without
    dropping a byte, and gives up with the modem's refusal when the caller never reads again."""

    port = PORT_BASE + 3

    def setUp(self):
        self.board = Board({"board_name": "Test Board", "max_baud_rate": "9600"})
        self.welcome = welcome_text()
        with open(self.board.path("drive_c", "ZQ-BBS", "TEXT", "WELCOME"), "wb") as f:
            f.write(self.welcome)
        self.screen = self.board.path("screen.bin")
        self.console = open(self.board.path("console.txt"), "wb")
        self.node = subprocess.Popen([program("zq-bbs"), "ZQ-BBS.CFG"], cwd=self.board.dir,
                                     env=self.board.env(ZQBBS_COM2=f"raw:127.0.0.1:{self.port}",
                                                        ZQBBS_SCREEN=self.screen),
                                     stdin=subprocess.DEVNULL, stdout=self.console, stderr=subprocess.STDOUT)
        waiting = wait_for(lambda: (rows := screen_rows(self.screen)) and any("Waiting for Call" in r for r in rows),
                           timeout=60)
        self.assertTrue(waiting, "the node never reached its waiting screen")

    def tearDown(self):
        if self.node.poll() is None:
            self.node.terminate()
            self.node.wait(timeout=30)
        self.console.close()
        self.board.cleanup()

    def stalled_caller(self):
        sock = socket.socket()
        # A small window keeps the kernel from taking the whole text off the node's hands.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.connect(("127.0.0.1", self.port))
        caller = LineCaller(sock)
        caller.expect(GRAPHICS)
        caller.text.clear()
        caller.reading.clear()
        caller.send(b"n\r")
        return caller

    def test_caller_who_pauses_gets_every_byte(self):
        caller = self.stalled_caller()
        try:
            time.sleep(8)
            self.assertIsNone(self.node.poll(), "the node gave up on a caller who paused")
            caller.reading.set()
            caller.expect(FIRST_NAME, timeout=120)
        finally:
            caller.close()
        self.assertIn(self.welcome, caller.seen)

    def test_caller_who_never_reads_ends_the_node(self):
        caller = self.stalled_caller()
        try:
            code = self.node.wait(timeout=180)
        finally:
            caller.close()
        with open(self.board.path("console.txt"), "rb") as f:
            out = f.read().decode("latin-1")
        self.assertEqual(code, 1)
        self.assertIn("Modem is Refusing to Send - Abort", out)


if __name__ == "__main__":
    unittest.main()
