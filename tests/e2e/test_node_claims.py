"""Two nodes of one board may not share a port or a node number: the second one to start stops
with the reason and leaves the running node's shared status alone."""
import os
import unittest

from listening_node import ListeningNode
from zqtest import Board

LINES = {"board_name": "Test Board", "max_baud_rate": "9600"}


class SecondNode(unittest.TestCase):
    def setUp(self):
        self.board = Board(write_config=False)
        self.first = ListeningNode({**LINES, "node_number": "1"}, port_number=2, config="FIRST.CFG", board=self.board)
        self.assertTrue(self.first.wait_until_waiting(), "the first node never reached its waiting screen")

    def tearDown(self):
        self.first.stop()
        self.board.cleanup()

    def test_a_second_node_on_a_port_or_node_number_in_use_is_refused(self):
        cases = [("same port", 2, 2, 8, "Com Port Number 2 Already in Use by Another Node - Abort"),
                 ("same node number", 3, 1, 2, "BBS System Number 1 Already in Use by Another Node - Abort")]
        chat = self.board.path("CHAT1")
        for name, port, number, code, text in cases:
            with self.subTest(name):
                with open(chat, "wb") as f:
                    f.write(b"JANE DOE".ljust(30, b"\0"))   # the first node's caller
                second = ListeningNode({**LINES, "node_number": str(number)}, port_number=port, config="SECOND.CFG",
                                       board=self.board)
                out, _ = second.process.communicate(timeout=30)
                self.assertEqual(second.process.returncode, code)
                self.assertIn(text, out.decode("latin-1"))
                self.assertTrue(os.path.exists(chat), "the running node's status file was removed")
                self.assertEqual(self.first.process.poll(), None)

        # A node on a port and number of its own starts.
        third = ListeningNode({**LINES, "node_number": "3"}, port_number=3, config="THIRD.CFG", board=self.board)
        try:
            self.assertTrue(third.wait_until_waiting())
        finally:
            third.stop()


if __name__ == "__main__":
    unittest.main()
