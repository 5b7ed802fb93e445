"""However a call ends, the node hangs up the same way before it waits for the next caller: the
sysop's capture log is closed, so the next session does not go into it; the node's activity code
in the shared communications area is freed; and the user log keeps the connect time the caller
was shown at the goodbye."""
import os
import select
import unittest

from callers import log_off, log_on
from listening_node import ListeningNode
from zqtest import wait_for

PASSWORD = "hidden"
# Level 1 may call often; 8 seconds without a key end a call.
LINES = {"board_name": "Test Board", "max_baud_rate": "9600", "level_calls_per_day[1]": "99",
         "max_idle_seconds": "8"}
ALT_F, ALT_O = b"\x1bf", b"\x1bo"


class Endings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = ListeningNode(LINES)
        assert cls.node.wait_until_waiting(), "the node never reached its waiting screen"
        line = cls.node.call()
        log_on(line, "JANE DOE", PASSWORD)
        assert log_off(line)
        line.close()

    @classmethod
    def tearDownClass(cls):
        cls.node.stop()
        cls.node.board.cleanup()

    def open_capture(self, path):
        """The sysop's ALT-F during the call, answered with a file name."""
        if os.path.exists(path):
            os.remove(path)
        self.node.press(ALT_F)
        self.node.press(path.encode() + b"\r")
        for _ in range(200):
            if os.path.exists(path):
                return
            select.select([], [], [], 0.05)
        self.fail("the capture log was never opened")

    def test_the_next_call_is_not_captured(self):
        capture = self.node.board.path("capture.txt")

        def time_out(line):
            line.expect("Time Out-No Activity for 8 seconds-Disconnect", timeout=20)

        def time_limit(line):
            self.node.press(ALT_O)   # the sysop forces the caller off at the next time check
            line.send("t\r")
            line.expect("Your Time Limit has been Exceeded for Today")

        def hang_up(line):
            line.close()

        for name, end, at_password in [("time-out", time_out, False), ("time limit", time_limit, False),
                                       ("refused log-on", None, True), ("hang-up", hang_up, False)]:
            with self.subTest(name):
                line = self.node.call()
                if at_password:
                    line.answer("Do You Want Graphics (y/N)? ", "n")
                    line.answer("What is your First Name? ", "jane doe")
                    line.expect("Enter Your Password: ")
                    self.open_capture(capture)
                    for _ in range(4):
                        line.send("wrong\r")
                    line.expect("Session Abort - Cannot Determine Password")
                    line.answer(" 1: ", "")   # no comment for the sysop
                else:
                    log_on(line, "JANE DOE", PASSWORD)
                    line.expect("> ")
                    self.open_capture(capture)
                    end(line)
                if name != "hang-up":
                    self.assertTrue(line.until_closed(), "the node kept the line")
                line.close()

                # Answered once the node has hung up: from here on nothing may reach the capture log.
                line = self.node.call()
                captured = os.path.getsize(capture)
                self.assertGreater(captured, 0)
                log_on(line, "JANE DOE", PASSWORD)
                line.answer("> ", "t")
                line.expect("Connect Time: ")
                self.assertTrue(log_off(line))
                line.close()
                self.assertEqual(os.path.getsize(capture), captured, "the next caller's session was captured")

    def test_the_activity_code_is_freed_at_log_off(self):
        line = self.node.call()
        log_on(line, "JANE DOE", PASSWORD)
        line.expect("> ")
        # Busy, as a transfer or a door on this node leaves it (slot 1 belongs to port 2).
        self.node.set_shared_byte(1, 4)
        self.assertTrue(log_off(line, prompted=True))
        line.close()
        self.assertTrue(self.node.wait_until_waiting())
        self.assertEqual(self.node.shared_byte(1), 0)

    def test_the_user_log_keeps_the_connect_time_shown(self):
        log = self.node.board.path("drive_c", "ZQ-BBS", "ZQ-BBS.LOG")
        before = os.path.getsize(log)
        line = self.node.call()
        log_on(line, "JANE DOE", PASSWORD)
        line.answer("> ", "g")
        line.answer("  ", "n")
        shown = line.text_after("Connect Time: ", 8)
        line.expect("Thanks for calling")
        self.assertTrue(line.until_closed())
        line.close()
        # The log is written once the node has hung up.
        self.assertTrue(wait_for(lambda: os.path.getsize(log) >= before + 120))
        with open(log, "rb") as f:
            f.seek(before)
            record = f.read(120)
        self.assertEqual(len(record), 120)
        self.assertRegex(record[60:68].decode(), r"^\d\d:\d\d:\d\d$")
        self.assertEqual(record[60:68].decode(), shown)


if __name__ == "__main__":
    unittest.main()
