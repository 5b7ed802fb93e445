"""Calls on the node's line: a real telnet client and a raw socket are answered by the built-in
modem, a second caller meanwhile is told BUSY, a caller hanging up puts the node back to
waiting, a caller arriving while the node sets its modem up is answered once it is ready, and
a front end that answered the call itself hands it over on a descriptor."""
import os
import socket
import subprocess
import unittest

from callers import GRAPHICS, SocketCaller, TelnetClient
from zqtest import Board, program, screen_rows, stop, wait_for

PORT_BASE = 27000 + (os.getpid() % 500) * 4
VERSION = "ZQ-BBS Version: "
WAITING = "Waiting for Call"
SETTING_UP = "Putting Phone On Hook:"


def screen_shows(path, text):
    rows = screen_rows(path)
    return bool(rows) and any(text in row for row in rows)


class AnsweredCalls:
    """One node on a listening line, called, refused while busy, hung up and called again."""

    protocol = None
    port = None
    caller = None

    def setUp(self):
        self.board = Board({"board_name": "Test Board", "max_baud_rate": "9600"})
        self.screen = self.board.path("screen.bin")
        self.node = self.board.start(["ZQ-BBS.CFG"], ZQBBS_COM2=f"{self.protocol}:127.0.0.1:{self.port}",
                                     ZQBBS_SCREEN=self.screen)

    def tearDown(self):
        if self.node.poll() is None:
            stop(self.node)
        self.board.cleanup()

    def answered(self):
        caller = self.caller(self.port)
        for text in ("On Line", VERSION, GRAPHICS):
            caller.expect(text)
        return caller

    def test_answer_refuse_hang_up_and_answer_again(self):
        self.assertTrue(wait_for(lambda: screen_shows(self.screen, WAITING), timeout=30),
                        "the node never reached its waiting screen")
        first = self.answered()
        self.assertTrue(wait_for(lambda: not screen_shows(self.screen, WAITING), timeout=10),
                        "the node still shows itself waiting")

        second = SocketCaller(self.port)
        said = second.read_to_end()
        second.close()
        self.assertIsNotNone(said, "the second caller was left connected")
        self.assertIn(b"BUSY", said)
        self.assertNotIn(b"On Line", said)

        # The first caller is still being served: its answer gets the next question.
        first.send("n\r")
        first.expect("What is your First Name? ")

        first.close()
        self.assertTrue(wait_for(lambda: screen_shows(self.screen, WAITING), timeout=30),
                        "the node did not go back to waiting after the caller hung up")
        self.assertIsNone(self.node.poll())

        again = self.answered()
        again.close()


class TelnetLine(AnsweredCalls, unittest.TestCase):
    protocol = "telnet"
    port = PORT_BASE
    caller = staticmethod(TelnetClient)

    def test_caller_arriving_while_the_modem_is_set_up(self):
        # Once at start and once in the set-up after a call: the caller waits and is answered.
        for _ in range(2):
            self.assertTrue(wait_for(lambda: screen_shows(self.screen, SETTING_UP), timeout=30),
                            "the node never started setting up its modem")
            caller = self.answered()
            self.assertTrue(wait_for(lambda: not screen_shows(self.screen, SETTING_UP), timeout=10))
            caller.close()


class RawLine(AnsweredCalls, unittest.TestCase):
    protocol = "raw"
    port = PORT_BASE + 1
    caller = staticmethod(SocketCaller)


class FrontEnd(unittest.TestCase):
    """A front end answers the call, then starts the node on the connection with its rate."""

    def setUp(self):
        self.board = Board({"board_name": "Test Board", "max_baud_rate": "9600",
                            "front_end_mode": "Y"})
        self.node = None

    def tearDown(self):
        if self.node and self.node.poll() is None:
            stop(self.node)
        self.board.cleanup()

    def test_call_handed_over_on_a_descriptor(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        caller = SocketCaller(listener.getsockname()[1])
        connection, _ = listener.accept()
        listener.close()
        fd = connection.fileno()
        self.node = subprocess.Popen([program("zq-bbs"), "ZQ-BBS.CFG", "9600"], cwd=self.board.dir,
                                     env=self.board.env(ZQBBS_COM2=f"fd:{fd}"), pass_fds=(fd,),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        # The node holds the call now; the front end lets go of it.
        connection.close()

        for text in ("On Line", VERSION, GRAPHICS):
            caller.expect(text)
        caller.send("n\r")
        caller.expect("What is your First Name? ")
        caller.close()
        self.assertEqual(self.node.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main()
