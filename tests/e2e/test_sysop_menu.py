"""The sysop menu on a live node: the sysop at the console (keys on the node's standard input, the
session read back from the printer file) reads and kills comments and answers, changes and deletes
callers, walks the new callers and hides an upload; an assistant sysop on a line is kept from the
sysop's powers."""
import os
import struct
import subprocess
import time
import unittest

from callers import log_on
from test_sessions import FRONT_END, FrontEnd, finish
from zqtest import Board, program, wait_for

SYSOP = "PAT KELLY"
QUIET_MODEM = {"modem_on_hook_string": "NONE", "modem_off_hook_string": "NONE", "modem_init_string": "NONE"}
COMMENT = b"Goodbye  -- Comment from JOHN SMITH, Time: Wed Dec 23 13:51:59 2026\n\rA fine board\r\n"
ANSWERS = b"\r\nCaller: JOHN SMITH                              Time: Wed Dec 23 13:52:10 2026\r\nQstn 1: blue\r\n"


def user(name, level, password=b"SECR", city=b"AUSTIN"):
    """A caller's record with an old plain password, as an old user file holds it."""
    record = bytearray(256)
    record[0:len(name)] = name.encode()
    record[29:29 + len(password)] = password
    record[71] = level
    record[97:100] = bytes([3, 4, 71])
    for offset, text in ((100, b"5 ELM ST"), (130, city), (150, b"TX"), (153, b"78701"), (164, b"USA"),
                         (184, b"(512) 555-1234"), (199, b"(512) 555-4321")):
        record[offset:offset + len(text)] = text
    record[87:97] = bytes(range(1, 11))   # bytes nobody interprets: they must survive
    return record


def section(messages):
    """A section file: the two counters, then each header (256 bytes) and its text, chained."""
    body = bytearray()
    offset, previous = 8, 0
    for number, sender, addressee, text in messages:
        header = bytearray(256)
        struct.pack_into("<i", header, 0, number)
        header[8:32] = b"Mon Jan 05 10:00:00 2026"
        header[56:61] = b"hello"
        header[128:128 + len(sender)] = sender.encode()
        header[164:164 + len(addressee)] = addressee.encode()
        following = offset + 256 + len(text)
        struct.pack_into("<iiH", header, 204, following, previous, len(text))
        body += header + text
        offset, previous = following, offset
    return struct.pack("<ii", messages[-1][0], len(messages)) + bytes(body)


class Console:
    """The sysop at the node's keyboard; what the caller is shown is read from the printer file."""

    def __init__(self, node, transcript):
        self.node, self.transcript, self.read = node, transcript, 0

    def text(self):
        try:
            with open(self.transcript, "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def expect(self, text, timeout=20):
        found = wait_for(lambda: self.text().find(text, self.read) + 1, timeout)
        if not found:
            raise AssertionError(f"never shown: {text!r}; last text {self.text()[-400:]!r}")
        self.read = found - 1 + len(text)

    def keys(self, text):
        self.node.stdin.write(text.encode("latin-1"))
        self.node.stdin.flush()

    def answer(self, prompt, text):
        self.expect(prompt)
        self.keys(text + "\r")

    def log_on(self, name, password):
        # The node takes the local log-on key once it waits for calls.
        for _ in range(40):
            self.keys(" ")
            if wait_for(lambda: "Local Control" in self.text(), 0.5):
                break
        self.answer("Do You Want Graphics (y/N)? ", "n")
        self.answer("What is your First Name? ", name)
        answers = {"Enter Your Password: ": password + "\r", "Which Bulletin": "\r",
                   "Check for New Messages": "n\r", "Depress [Enter]": "\r", "Command: ": None}
        while True:
            found = wait_for(lambda: min(((self.text().find(p, self.read), p) for p in answers
                                          if self.text().find(p, self.read) >= 0), default=None))
            if found is None:
                raise AssertionError(f"no main menu; last text {self.text()[-400:]!r}")
            self.expect(found[1])
            if answers[found[1]] is None:
                return
            self.keys(answers[found[1]])


class SysopAtTheConsole(unittest.TestCase):
    def setUp(self):
        self.board = Board({"sysop_name": SYSOP, "printer_on_default": "Y", "board_name": "Test", **QUIET_MODEM})
        self.home = self.board.path("drive_c", "ZQ-BBS")
        self.users = [user(SYSOP, 10), user("JOHN SMITH", 5), user("NEW ONE", 1), user("OLD HAND", 4),
                      user("NEW TWO", 1)]
        self.users[3][72] = 1   # flagged as not to be deleted
        self.write("USERS.BBS", b"".join(self.users))
        self.write("COMMENTS.BBS", COMMENT)
        self.write("ANSWERSA.BBS", ANSWERS)
        self.write("MSGS/SEC01", section([(1, "OLD HAND", "ALL", b"mine\r"), (2, "JOHN SMITH", "OLD HAND", b"re\r"),
                                          (3, "JOHN SMITH", "ALL", b"other\r")]))
        self.uploads = self.board.path("drive_d", "FILES", "UPLOADS")
        with open(os.path.join(self.uploads, "GAME.ZIP"), "wb") as f:
            f.write(b"z" * 2000)
        record = bytearray(1195)
        record[0:8] = b"GAME.ZIP"
        record[14:24] = b"JOHN SMITH"
        struct.pack_into("<i", record, 68, 2000)
        self.write("UPLOADS.DSC", bytes(record))
        self.transcript = self.board.path("session.txt")
        self.node = subprocess.Popen([program("zq-bbs")], cwd=self.board.dir,
                                     env=self.board.env(ZQBBS_LPT1=self.transcript), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.console = Console(self.node, self.transcript)

    def tearDown(self):
        if self.node.poll() is None:
            self.node.kill()
        self.node.communicate()
        self.board.cleanup()

    def write(self, name, data):
        with open(os.path.join(self.home, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.home, name), "rb") as f:
            return f.read()

    def record(self, number):
        return self.read("USERS.BBS")[(number - 1) * 256:number * 256]

    def test_the_sysop_keeps_the_board(self):
        c = self.console
        c.log_on(SYSOP, "SECR")
        c.answer("> ", "7")
        c.expect("[G]oodbye                       e[X]pert\r\nEnter Option\r\n")

        # Comments and answers, read and killed.
        c.answer("> ", "R")
        c.expect("Comment from JOHN SMITH, Time: Wed Dec 23 13:51:59 2026\n\rA fine board\r\n")
        c.answer("Kill (y/N)? ", "y")
        c.answer("> ", "N")
        c.answer("Which One ('A'...'Z')? ", "a")
        c.expect("Qstn 1: blue")
        c.answer("Kill (y/N)? ", "n")
        self.assertTrue(wait_for(lambda: not os.path.exists(os.path.join(self.home, "COMMENTS.BBS"))))
        self.assertEqual(self.read("ANSWERSA.BBS"), ANSWERS)

        # A new level: only the level byte of the record changes.
        c.answer("> ", "C")
        c.answer("User Name (Depress [Enter] to Quit)? ", "john smith")
        c.expect("City:           AUSTIN, State: TX, Zip: 78701")
        c.expect("Old Access Level:  5")
        c.answer("New Access Level:  ", "7")
        c.answer("User Name (Depress [Enter] to Quit)? ", "")
        changed = bytearray(self.users[1])
        changed[71] = 7
        self.assertEqual(self.record(2), bytes(changed))

        # The new callers, one after another; Enter offers the deletion, which is declined.
        c.answer("> ", "U")
        c.expect("Caller Name:    NEW ONE")
        c.answer("New Access Level:  ", "3")
        c.expect("Caller Name:    NEW TWO")
        c.answer("New Access Level:  ", "")
        c.answer("Delete User (y/N)? ", "n")
        c.expect("No More Callers Found")
        self.assertEqual(self.record(3)[71], 3)
        self.assertEqual(self.record(5)[71], 1)

        # A caller deleted, with his messages, despite the flag he was warned of.
        c.answer("> ", "C")
        c.answer("User Name (Depress [Enter] to Quit)? ", "OLD HAND")
        c.answer("New Access Level:  ", "0")
        c.expect("WARNING! This caller has been flagged as NOT to be deleted!")
        c.answer("Delete User (y/N)? ", "y")
        c.expect("Deleting User's Messages")
        c.answer("User Name (Depress [Enter] to Quit)? ", "")
        self.assertEqual(self.record(4), bytes(256))
        sec = self.read("MSGS/SEC01")
        self.assertEqual([sec[8 + 55], sec[8 + 256 + 5 + 55], sec[8 + 2 * 256 + 5 + 3 + 55]], [1, 1, 0])

        # An upload hidden: the hidden list and the private flag of its description.
        c.answer("> ", "H")
        c.answer("Name of File to Modify: ", "game.zip")
        c.expect("Upload Description Updated")
        with open(os.path.join(self.uploads, ".zq-hidden"), "rb") as f:
            self.assertEqual(f.read().split(), [b"GAME.ZIP"])
        self.assertEqual(struct.unpack_from("<H", self.read("UPLOADS.DSC"), 73)[0], 1)

        c.answer("> ", "Q")
        c.expect("Command: ")
        self.node.terminate()
        self.assertEqual(self.node.wait(timeout=20), 99)


class AssistantOnLine(unittest.TestCase):
    def setUp(self):
        self.board = Board({**FRONT_END, "sysop_name": SYSOP, "modem_port": "3", "node_number": "3"})
        self.home = self.board.path("drive_c", "ZQ-BBS")
        with open(os.path.join(self.home, "USERS.BBS"), "wb") as f:
            f.write(user(SYSOP, 10) + user("ANN LEE", 9, password=b"HIDDEN") + user("JOHN SMITH", 5))
        self.front_end = FrontEnd(self.board, "ZQ-BBS.CFG", 3)

    def tearDown(self):
        self.board.cleanup()

    def test_the_assistant_cannot_demote_the_sysop_purge_or_delete(self):
        with open(os.path.join(self.home, "USERS.BBS"), "rb") as f:
            before = f.read()
        node, line = self.front_end.call()
        try:
            log_on(line, "ann lee", "HIDDEN")
            line.answer("> ", "7")
            line.answer("> ", "C")
            line.answer("User Name (Depress [Enter] to Quit)? ", SYSOP)
            line.expect("Old Access Level:  10")
            line.answer("New Access Level:  ", "1")
            line.answer("User Name (Depress [Enter] to Quit)? ", "JOHN SMITH")
            line.answer("New Access Level:  ", "0")
            line.expect("Caller Must be SYSOP and in LOCAL Mode to Delete User. Abort.")
            line.answer("User Name (Depress [Enter] to Quit)? ", "")
            line.answer("> ", "P")
            line.expect("Function reserved for SYSOP and LOCAL mode only-Abort")
            line.answer("> ", "D")
            line.answer("> ", "G")
            line.answer("  ", "n")
            line.expect("Thanks for calling, ANN LEE")
            line.until_closed()
            finish(node)
        finally:
            line.close()
            if node.poll() is None:
                node.kill()
                node.wait()
        with open(os.path.join(self.home, "USERS.BBS"), "rb") as f:
            after = f.read()
        # The sysop's and John's records as they were; only Ann's own call changed hers.
        self.assertEqual(after[0:256], before[0:256])
        self.assertEqual(after[512:768], before[512:768])


if __name__ == "__main__":
    unittest.main()
