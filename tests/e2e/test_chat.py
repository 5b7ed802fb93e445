"""Callers on the nodes of one machine chat with each other over real telnet clients: paging, the
answer at the next input, the party line with a third node joining and one killed outright, a
burst of typing, refusals and the lock-out."""
import re
import signal
import subprocess
import unittest

import callers
from callers import TelnetClient, free_port
from zqtest import Board, program, screen_rows, stop, wait_for

LINES = {"board_name": "Test Board", "max_baud_rate": "9600", "new_caller_level": "2",
         "level_calls_per_day[2]": "9"}


class TelnetNode:
    """A node on port `number` (its own node number too) answering telnet callers on loopback."""

    def __init__(self, board, number, lines=None, **env):
        self.board, self.number = board, number
        config = f"NODE{number}.CFG"
        board.write_config({**LINES, **(lines or {}), "modem_port": str(number), "node_number": str(number)}, config)
        self.port = free_port()
        self.screen = board.path(f"screen{number}.bin")
        self.process = subprocess.Popen(
            [program("zq-bbs"), config], cwd=board.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=board.env(**{f"ZQBBS_COM{number}": f"telnet:127.0.0.1:{self.port}"}, ZQBBS_SCREEN=self.screen, **env))

    def rows(self):
        return screen_rows(self.screen) or [""] * 25

    def wait_until_waiting(self):
        return wait_for(lambda: any("Waiting for Call" in row for row in self.rows()), timeout=60)

    def press(self, keys):
        self.process.stdin.write(keys)
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            return stop(self.process)
        return self.process.communicate(timeout=10)


def log_on(node, name):
    """A new caller registers over telnet and reaches the main menu's prompt; the telnet program
    itself, for the pattern searches below."""
    caller = TelnetClient(node.port)
    callers.log_on(caller, name, "hidden")
    caller.expect("> ")
    return caller.child


def page(caller, node_number):
    """The chat command, paging the caller of node_number (declining the others on the way)."""
    caller.send("@\r")
    caller.expect_exact("Looking For Callers Online...")
    listed = None
    while True:
        index = caller.expect([r"Caller on Node (\d) is [^\r\n]*[\r\n]", r"\(y/N\)\? ", "No One Else is Online"])
        if index == 0:
            listed = int(caller.match.group(1))
        elif index == 1 and listed == node_number:
            caller.send("y\r")
            break
        elif index == 1:
            caller.send("n\r")
        else:
            raise AssertionError(f"node {node_number} was not offered")
    caller.expect_exact("Depress any key to stop...")


def answer_page(caller, pager_name, reply):
    """At its next input the paged caller is asked; `reply` is the answer."""
    caller.send("\r")
    caller.expect_exact(f"{pager_name} is currently on another node")
    caller.expect_exact("Would you like to chat with them (y/N)? ")
    caller.send(reply + "\r")


def shown_text(caller, until):
    """What the caller's screen showed up to `until`, without prompts, line breaks and bells."""
    caller.expect_exact(until)
    text = caller.before.replace("\x07", "")
    text = re.sub(r"('//QUIT' QUITS: |Last on Node \d: )", "", text)
    return text.replace("\r", "").replace("\n", "")


class InternodeChat(unittest.TestCase):
    def setUp(self):
        self.board = Board(write_config=False)
        self.nodes = [TelnetNode(self.board, number) for number in (1, 2, 3)]
        for node in self.nodes:
            self.assertTrue(node.wait_until_waiting(), f"node {node.number} never reached its waiting screen")

    def tearDown(self):
        for node in self.nodes:
            node.stop()
        self.board.cleanup()

    def test_two_then_three_nodes_chat(self):
        ann = log_on(self.nodes[0], "ann lee")
        bob = log_on(self.nodes[1], "bob ray")

        page(ann, 2)
        answer_page(bob, "ANN LEE", "y")
        bob.expect_exact("Entering Chat Mode. Someone Should Type Something!")
        ann.expect_exact("Entering Chat Mode. Someone Should Type Something!")
        ann.expect_exact("Caller on Node 2 has joined chat")
        bob.expect_exact("Caller on Node 1 has joined chat")

        ann.send("hello bob\r")
        bob.expect_exact("'//QUIT' QUITS: hello bob\r")
        bob.expect_exact("Last on Node 1: ")
        bob.send("hi ann\r")
        ann.expect_exact("hi ann\r")
        ann.expect_exact("Last on Node 2: ")
        bob.expect_exact("hi ann\r")
        bob.expect_exact("Last on Node 2: ")

        # A burst typed at once arrives whole and in order.
        words = [f"w{i:03d}" for i in range(40)]
        burst = " ".join(words) + " end\r"
        self.assertGreaterEqual(len(burst), 200)
        ann.send(burst)
        self.assertEqual(shown_text(bob, " end").split(), words)

        # A third caller joins the running chat and is announced; its typing reaches both.
        cat = log_on(self.nodes[2], "cat fox")
        page(cat, 1)
        cat.expect_exact("Entering Chat Mode.")
        ann.expect_exact("Caller on Node 3 has joined chat")
        bob.expect_exact("Caller on Node 3 has joined chat")
        cat.send("hey all\r")
        ann.expect_exact("hey all")
        bob.expect_exact("hey all")

        # Killed outright, it drops out and is never listed again.
        self.nodes[2].process.send_signal(signal.SIGKILL)
        self.nodes[2].process.wait(timeout=10)
        ann.expect_exact("Caller on Node 3 has dropped chat")
        bob.expect_exact("Caller on Node 3 has dropped chat")
        cat.close()

        # "//QUIT" and the key after it end the chat for each caller.
        ann.send("//quit\r")
        ann.expect_exact("Command: ")
        bob.expect_exact("Caller on Node 1 has dropped chat")
        bob.send("//QUIT\r")
        bob.expect_exact("Command: ")
        ann.expect_exact("> ")
        bob.expect_exact("> ")

        ann.send("@\r")
        ann.expect_exact("Looking For Callers Online...")
        ann.expect_exact("Caller on Node 2 is BOB RAY")
        ann.expect_exact("(y/N)? ")
        listing = ann.before
        ann.send("n\r")
        ann.expect_exact("No One Else is Online")
        self.assertNotIn("Node 3", listing + ann.before)
        ann.send("\r")

        # A refusal, then a refusal with the lock-out.
        ann.expect_exact("> ")
        page(ann, 2)
        answer_page(bob, "ANN LEE", "n")
        bob.expect_exact("Would you like to lock out further chat requests (y/N)? ")
        bob.send("n\r")
        ann.expect_exact("That person does not wish to chat at the present time")
        ann.expect_exact("Depress [Enter]")
        ann.send("\r")
        bob.expect_exact("Depress [Enter]")
        bob.send("\r")
        ann.expect_exact("> ")
        bob.expect_exact("> ")

        page(ann, 2)
        answer_page(bob, "ANN LEE", "n")
        bob.expect_exact("Would you like to lock out further chat requests (y/N)? ")
        bob.send("y\r")
        bob.expect_exact("Attempting an internode chat will clear the lock out...")
        ann.expect_exact("That person has turned off chats-Abort")
        ann.expect_exact("Depress [Enter]")
        ann.send("\r")
        # Until Bob is back at the main menu, the chat command says so.
        ann.expect_exact("> ")
        ann.send("@\r")
        ann.expect_exact("Caller on Node 2 is BOB RAY")
        ann.expect_exact("But that person has turned off chats...")
        ann.send("\r")
        ann.expect_exact("No One Else is Online")
        ann.send("\r")
        bob.send("\r")
        bob.expect_exact("> ")
        ann.close()
        bob.close()


class SysopPage(unittest.TestCase):
    """The caller pages the sysop with C; the sysop at the console (keys on stdin, the screen in
    ZQBBS_SCREEN) answers with Enter, or stops the page with Ctrl-C."""

    def setUp(self):
        self.board = Board(write_config=False)
        LINES.update({"sysop_in_default": "Y"})
        self.node = TelnetNode(self.board, 2)
        self.assertTrue(self.node.wait_until_waiting(), "the node never reached its waiting screen")

    def tearDown(self):
        self.node.stop()
        self.board.cleanup()
        LINES.pop("sysop_in_default")

    def test_answered_then_unanswered_page(self):
        caller = log_on(self.node, "dan cole")
        # With the keyboard off (Home), Enter still answers the page and the sysop can type.
        self.node.press(b"\x1b[H")
        self.assertTrue(wait_for(lambda: any("KeyBoard:  Off" in row for row in self.node.rows()[19:]), timeout=10))
        caller.send("c\r")
        caller.expect_exact("Paging Sysop. Please Wait...")
        caller.expect_exact(".")
        self.node.press(b"\r")
        caller.expect_exact("Sysop Online.")
        rows = wait_for(lambda: (r := self.node.rows()) and r[9] == "\xcd" * 80 and r, timeout=10)
        self.assertTrue(rows, "no divider on row 9")
        with open(self.node.screen, "rb") as f:
            self.assertEqual(f.read()[(9 * 80) * 2 + 1], 0x0E, "the divider is yellow on black")

        # The sysop types on the keyboard and the caller sees it; the caller's line shows in the
        # caller's half of the screen.
        self.node.press(b"hello from the sysop\r")
        caller.expect_exact("hello from the sysop")
        caller.send("thanks sysop\r")
        self.assertTrue(wait_for(lambda: any("thanks sysop" in row for row in self.node.rows()[0:9]), timeout=10))
        self.node.press(b"//quit")
        caller.expect_exact("> ")

        # Ctrl-C at the console ends the page unanswered: the siren, then the offer of a comment.
        caller.send("c\r")
        caller.expect_exact("Paging Sysop. Please Wait...")
        caller.expect_exact(".")
        self.node.press(b"\x03")
        caller.expect_exact("Sysop is Not Available", timeout=40)
        caller.expect_exact("Do You Wish to Leave a Comment (y/N)? ")
        caller.send("y\r")
        caller.expect_exact("Enter comment to 50 lines-Enter empty line to quit")
        caller.expect_exact(" 1: ")
        caller.send("call me back please\r")
        caller.expect_exact(" 2: ")
        caller.send("\r")
        caller.expect_exact("Saving Comment...")
        caller.expect_exact("> ")
        with open(self.board.path("drive_c", "ZQ-BBS", "COMMENTS.BBS"), "rb") as f:
            comments = f.read()
        self.assertIn(b"Chat ", comments)
        self.assertIn(b"call me back please", comments)
        caller.close()


if __name__ == "__main__":
    unittest.main()
