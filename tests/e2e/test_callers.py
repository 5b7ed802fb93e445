"""Callers on a live node: a new caller registers over a real telnet client and logs off, then
calls again; the user file and the user log hold what the calls left."""
import os
import sys
import unittest

import pexpect

from zqtest import Board, screen_rows, stop, wait_for

PORT = 23000 + os.getpid() % 2000

REGISTRATION = [
    ("JANE DOE - Is This Correct (y/N)?", "y"),
    ("Do You Want to Register (Y/n)? ", ""),
    ("(MM/DD/YY): ", "03/04/71"),
    ("(MM/DD/YY): ", "03/04/71"),
    ("Street Address (to 29 Chars): ", "5 elm st"),
    ("City (to 19 Chars):", "austin"),
    ("State (2 Chars):", "tx"),
    ("Zip Code (to 10 Chars):", "78701"),
    ("Country (to 19 Chars):", "usa"),
    ("to 14 Chars): ", "(512) 555-1234"),
    ("Are you a Sysop (y/n)? ", "n"),
    ("to 14 Chars): ", "(512) 555-4321"),
    ("Is the information Entered Correct (y/N)? ", "y"),
    ("Enter New Password (4 to 13 Chars): ", "hidden"),
    ("Enter it Again to be Sure: ", "hidden"),
    ("([Enter] to Quit): ", "1"),
    ("([Enter] to Quit): ", ""),
]


def log_on(port, graphics, first):
    """Calls the node with the telnet client as Jane Doe: registers on the first call, gives the
    password on later ones. Returns the caller and its answer(prompt, text)."""
    caller = pexpect.spawn(f"telnet 127.0.0.1 {port}", encoding="latin-1", timeout=30)
    if os.environ.get("ZQ_E2E_VERBOSE"):
        caller.logfile_read = sys.stdout

    def answer(prompt, text):
        caller.expect_exact(prompt)
        caller.send(text + "\r")

    answer("Do You Want Graphics (y/N)? ", graphics)
    answer("What is your First Name? ", "jane doe")
    if first:
        for prompt, text in REGISTRATION:
            answer(prompt, text)
    else:
        answer("Enter Your Password: ", "hidden")
    return caller, answer


class TelnetCallers(unittest.TestCase):
    def setUp(self):
        self.board = Board({"board_name": "Test Board", "max_baud_rate": "9600",
                            "level_calls_per_day[1]": "5"})
        self.screen = self.board.path("screen.bin")
        self.node = self.board.start(["ZQ-BBS.CFG"], ZQBBS_COM2=f"telnet:127.0.0.1:{PORT}",
                                     ZQBBS_SCREEN=self.screen)
        # Callers are answered once the modem is set up and the node waits.
        ready = wait_for(lambda: (r := screen_rows(self.screen)) and any("Waiting for Call" in row for row in r),
                         timeout=60)
        self.assertTrue(ready, "the node never reached its waiting screen")

    def tearDown(self):
        if self.node.poll() is None:
            stop(self.node)
        self.board.cleanup()

    def call(self, first):
        caller, answer = log_on(PORT, "n", first)
        if not first:
            caller.expect_exact("Welcome Back!")
        answer("Which Bulletin", "")
        caller.expect_exact("JANE DOE")
        answer("Depress [Enter]", "")
        answer("Check for New Messages to You (Y/n)? ", "n")
        caller.expect_exact("Command: ")
        answer("> ", "t")
        caller.expect_exact("Connect Time: ")
        answer("> ", "g")
        answer("  ", "n")
        caller.expect_exact("Thanks for calling, JANE DOE")
        caller.expect(pexpect.EOF, timeout=30)
        caller.close()

    def test_register_then_call_again(self):
        self.call(first=True)
        # Back to waiting before the second call.
        wait_for(lambda: (r := screen_rows(self.screen)) and any("Waiting for Call" in row for row in r), timeout=60)
        self.call(first=False)

        users = open(self.board.path("drive_c", "ZQ-BBS", "USERS.BBS"), "rb").read()
        self.assertEqual(len(users), 256)
        self.assertEqual(users[:9], b"JANE DOE\0")
        self.assertNotIn(b"hidden", users.lower())
        self.assertNotIn(b"HIDDEN", users)
        self.assertEqual(users[215], 2, "the password is kept hashed (19 MiB form)")
        self.assertEqual(users[29:43], bytes(14), "no password in the clear")
        self.assertEqual(users[71], 1, "a new caller's level")
        self.assertIn(b"austin", users.lower())

        # The call is logged once the line is down: give the node a moment.
        log_path = self.board.path("drive_c", "ZQ-BBS", "ZQ-BBS.LOG")
        wait_for(lambda: os.path.getsize(log_path) >= 240, timeout=20)
        log = open(log_path, "rb").read()
        self.assertEqual(len(log), 240)
        for record in (log[:120], log[120:]):
            self.assertIn(b"JANE DOE", record)

        code, out, _ = stop(self.node)
        self.assertEqual(code, 99)


if __name__ == "__main__":
    unittest.main()
