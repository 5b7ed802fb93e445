"""Callers on a live node: a new caller registers over a real telnet client and logs off, then
calls again; the user file and the user log hold what the calls left."""
import os
import unittest

from callers import TelnetClient, identify
from zqtest import Board, screen_rows, stop, wait_for

PORT = 23000 + os.getpid() % 2000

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
        caller = TelnetClient(PORT)
        identify(caller, "jane doe", "hidden", first=first)
        if not first:
            caller.expect("Welcome Back!")
        caller.answer("Which Bulletin", "")
        caller.expect("JANE DOE")
        caller.answer("Depress [Enter]", "")
        caller.answer("Check for New Messages to You (Y/n)? ", "n")
        caller.expect("Command: ")
        caller.answer("> ", "t")
        caller.expect("Connect Time: ")
        caller.answer("> ", "g")
        caller.answer("  ", "n")
        caller.expect("Thanks for calling, JANE DOE")
        self.assertTrue(caller.until_closed(), "the node kept the line after the goodbye")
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
