"""What callers see around listings and the built-in screens: the prompt after a listing stopped
with "N", a bulletin after the bulletin menu pausing by screenfuls while the main menu's own lines
never bring up the pager, GOODBYE always new to a new caller, and nothing above 127 for a caller
who asked for plain characters."""
import os
import time
import unittest

from callers import ENTER_PROMPT, log_off, log_on
from listening_node import ListeningNode
from test_sessions import user_records

PASSWORD = "hidden"
LINES = {"board_name": "Test Board", "max_baud_rate": "9600", "level_calls_per_day[1]": "99",
         "max_idle_seconds": "20"}
CONTINUE = "Continue (Y/n, or [C]ontinuous)? "
SIXTY_LINES = b"".join(b"line %d\r\n" % n for n in range(1, 61))


class Screens(unittest.TestCase):
    def setUp(self):
        self.node = ListeningNode(LINES)
        self.assertTrue(self.node.wait_until_waiting(), "the node never reached its waiting screen")

    def tearDown(self):
        self.node.stop()
        self.node.board.cleanup()

    def text_file(self, name, data):
        path = self.node.board.path("drive_c", "ZQ-BBS", "TEXT", name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def goodbye(self, line, prompted=False):
        self.assertTrue(log_off(line, prompted))
        line.close()
        self.assertTrue(self.node.wait_until_banner(), "the node did not go back to waiting")
        return line.received

    def register(self):
        line = self.node.call()
        log_on(line, "JANE DOE", PASSWORD)
        self.goodbye(line)

    def test_the_prompt_after_a_listing_stopped_with_n_is_shown(self):
        self.register()
        self.text_file("NEWS001", SIXTY_LINES)   # shown after the log-on: new to a level-1 caller
        line = self.node.call()
        line.answer("Do You Want Graphics (y/N)? ", "n")
        line.answer("What is your First Name? ", "jane doe")
        line.answer("Enter Your Password: ", PASSWORD)
        line.expect(CONTINUE)
        line.send("n")
        line.expect(ENTER_PROMPT, timeout=10)
        line.close()

    def test_a_bulletin_pauses_after_the_menu_and_the_menu_never_asks_to_continue(self):
        self.text_file("BULL000", b"THE BULLETIN MENU\r\n")
        self.text_file("BULL001", SIXTY_LINES)
        line = self.node.call()
        log_on(line, "JANE DOE", PASSWORD)
        line.answer("> ", "b")
        line.answer("to Relist) ? ", "1")
        self.assertEqual(line.expect(CONTINUE, "line 60"), 0, "the bulletin ran on without a pause")
        line.send("c")
        line.answer("to Relist) ? ", "")
        for _ in range(15):
            self.assertEqual(line.expect("> ", CONTINUE), 0, "the main menu's prompt asked to continue")
            line.send("t\r")
        self.goodbye(line)

    def test_goodbye_is_always_new_to_a_new_caller(self):
        path = self.text_file("GOODBYE", b"\r\nCOME BACK SOON\r\n")
        long_ago = time.mktime((2020, 1, 1, 0, 0, 0, 0, 0, -1))
        os.utime(path, (long_ago, long_ago))
        users = self.node.board.path("drive_c", "ZQ-BBS", "USERS.BBS")
        for level, shown in [(1, True), (5, False)]:
            with self.subTest(level=level):
                if os.path.exists(users):
                    with open(users, "r+b") as f:
                        f.seek(71)
                        f.write(bytes([level]))
                line = self.node.call()
                log_on(line, "JANE DOE", PASSWORD)
                self.assertEqual(b"COME BACK SOON" in self.goodbye(line), shown)
        self.assertEqual(user_records(self.node.board)[1][0][71], 5)

    def test_no_byte_above_127_to_a_caller_who_asked_for_plain_characters(self):
        # No WELCOME and no menu files: the built-in banner and menu are shown.
        line = self.node.call()
        log_on(line, "JANE DOE", PASSWORD, graphics="c")
        received = self.goodbye(line)
        self.assertIn(b"Welcome to Test Board", received)
        self.assertIn(b"Test Board Main Menu", received)
        self.assertEqual([b for b in received if b > 127], [])


if __name__ == "__main__":
    unittest.main()
