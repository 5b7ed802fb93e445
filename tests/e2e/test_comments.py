"""Comments, questionnaires and conferences over telnet on a board of two nodes: the comment at
log-off byte for byte, two callers leaving a hundred comments each at the same time, a
questionnaire answered and aborted, conferences joined, requested and quit, and a node whose
board has none."""
import datetime
import os
import re
import threading
import unittest

from callers import log_off, log_on
from listening_node import ListeningNode

PASSWORD = "hidden"
LINES = {"board_name": "Test Board", "max_baud_rate": "9600", "level_calls_per_day[1]": "99",
         "conference_count": "2", "conference_mail_section[1]": "5", "conference_directory[1]": "7",
         "section_name[5]": "PILOTS", "conference_private[2]": "Y", "conference_mail_section[2]": "6"}
DATE = rb"[A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d \d{4}"


def parse_date(text):
    return datetime.datetime.strptime(re.sub(r"\s+", " ", text.decode()), "%a %b %d %H:%M:%S %Y")


class CommentsBoard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = ListeningNode({**LINES, "node_number": "1"}, port_number=1, config="NODE1.CFG", line="telnet")
        board = cls.board = cls.node.board
        cls.other = ListeningNode({**LINES, "node_number": "2"}, port_number=2, config="NODE2.CFG", board=board,
                                  line="telnet")
        cls.bare = ListeningNode({**LINES, "node_number": "3", "conference_count": "0"}, port_number=3,
                                 config="NODE3.CFG", board=board, line="telnet")
        cls.home = board.path("drive_c", "ZQ-BBS")
        text = os.path.join(cls.home, "TEXT")
        for name, content in {"QUESTION": b"A - About you\r\n", "QUESTA": b"Your age? ~\r\nYour city? ~\r\nYour BBS? ~\r\n",
                              "CONF": b"1 - Pilots   2 - The circle\r\n", "CONF1": b"Welcome, pilot!\r\n"}.items():
            with open(os.path.join(text, name), "wb") as f:
                f.write(content)
        for node in (cls.node, cls.other, cls.bare):
            assert node.wait_until_waiting(), "a node never reached its waiting screen"

    @classmethod
    def tearDownClass(cls):
        for node in (cls.node, cls.other, cls.bare):
            node.stop()
        cls.board.cleanup()

    def read(self, name):
        path = os.path.join(self.home, name)
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def record_of(self, name):
        data = self.read("USERS.BBS")
        for at in range(0, len(data), 256):
            if data[at:at + 30].split(b"\0")[0] == name.encode():
                return data[at:at + 256]
        self.fail(f"{name} is not on file")

    def new_text(self, name, before):
        """What a save put in front of the file's old text (which must follow it unchanged)."""
        after = self.read(name)
        self.assertTrue(after.endswith(before))
        return after[:len(after) - len(before)]

    def assert_recent(self, date_text, began):
        moment = parse_date(date_text)
        self.assertLessEqual(abs((moment - began).total_seconds()), 120)

    def test_a_comment_at_log_off(self):
        before = self.read("COMMENTS.BBS")
        began = datetime.datetime.now()
        caller = self.node.call()
        log_on(caller, "JANE DOE", PASSWORD)
        caller.answer("> ", "g")
        caller.answer("Leave a comment for the SYSOP (Y/N)?  ", "y")
        caller.expect("Enter comment to 50 lines-Enter empty line to quit")
        caller.answer(" 1: ", "Nice board")
        caller.answer(" 2: ", "See you; soon")
        caller.answer(" 3: ", "")
        caller.expect("Saving Comment...")
        caller.expect("Thanks for calling, JANE DOE")
        self.assertTrue(caller.until_closed())
        caller.close()

        entry = self.new_text("COMMENTS.BBS", before)
        match = re.fullmatch(rb"Goodbye  -- Comment from JANE DOE, Time: (" + DATE + rb")\n\rNice board\r\nSee you; soon\r\n",
                             entry)
        self.assertIsNotNone(match, entry)
        self.assert_recent(match.group(1), began)
        self.assertEqual(os.stat(os.path.join(self.home, "COMMENTS.BBS")).st_mode & 0o007, 0)
        self.assertFalse(os.path.exists(os.path.join(self.home, "COMMENTS.TMP")))

    def test_two_nodes_leave_a_hundred_comments_each_at_once(self):
        count = 100
        failures = []

        def leave_comments(node, name, tag):
            try:
                caller = node.call()
                log_on(caller, name, PASSWORD)
                i = 0
                while i < count:
                    caller.answer("> ", "$")
                    # Turned away while the other caller writes his: try again.
                    if caller.expect(" 1: ", "Please wait a bit and try again") == 0:
                        caller.send(f"{tag} {i}\r")
                        caller.answer(" 2: ", "")
                        i += 1
                log_off(caller)
                caller.close()
            except Exception as error:   # reported by the test's own thread
                failures.append(error)

        threads = [threading.Thread(target=leave_comments, args=(self.node, "ANNA ONE", "A")),
                   threading.Thread(target=leave_comments, args=(self.other, "BERT TWO", "B"))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=600)
        self.assertEqual(failures, [])

        # A comment that could not be merged waits in COMMENTS.TMP for the next one: none is lost.
        saved = self.read("COMMENTS.BBS") + self.read("COMMENTS.TMP")
        for tag in ("A", "B"):
            for i in range(count):
                self.assertEqual(saved.count(f"\n\r{tag} {i}\r\n".encode()), 1, f"{tag} {i}")

    def test_a_questionnaire_answered_then_aborted(self):
        before = self.read("ANSWERSA.BBS")
        began = datetime.datetime.now()
        caller = self.node.call()
        log_on(caller, "JANE DOE", PASSWORD)

        caller.answer("> ", "a")
        caller.expect("A - About you")
        caller.expect("Select Option (Depress [Enter] for None): ")
        caller.send("a")   # one key
        caller.answer("Your age? ", "54")
        caller.answer("Your city? ", "Austin; Texas")
        caller.answer("Your BBS? ", "none")
        caller.answer("Is this Information Correct (Yes/No/Abort)? ", "y")

        caller.wait_for_text("Command: ")   # the answers are saved before the menu comes back
        entry = self.new_text("ANSWERSA.BBS", before)
        expected = (rb"\r\nCaller: JANE DOE {22}         Time: (" + DATE + rb")\r\n"
                    rb"Qstn 1: 54\r\nQstn 2: Austin; Texas\r\nQstn 3: none\r\n")
        match = re.fullmatch(expected, entry)
        self.assertIsNotNone(match, entry)
        self.assert_recent(match.group(1), began)
        self.assertEqual(os.stat(os.path.join(self.home, "ANSWERSA.BBS")).st_mode & 0o007, 0)

        # "Abort" after the questions saves nothing.
        saved = self.read("ANSWERSA.BBS")
        caller.answer("> ", "a")
        caller.expect("Select Option (Depress [Enter] for None): ")
        caller.send("A")
        caller.answer("Your age? ", "99")
        caller.answer("Your city? ", "Nowhere")
        caller.answer("Your BBS? ", "mine")
        caller.answer("Is this Information Correct (Yes/No/Abort)? ", "a")
        caller.expect("> ")
        self.assertTrue(log_off(caller, prompted=True))
        caller.close()
        self.assertEqual(self.read("ANSWERSA.BBS"), saved)
        self.assertFalse(os.path.exists(os.path.join(self.home, "ANSWERSA.TMP")))

    def test_conferences_joined_requested_and_quit(self):
        caller = self.other.call()
        log_on(caller, "CARL THREE", PASSWORD)

        caller.answer("> ", "j")
        caller.expect("1 - Pilots   2 - The circle")
        caller.answer("Which Conference Would You Like to Join? ", "1")
        caller.expect("Welcome, pilot!")
        caller.answer("Depress [Enter]", "")
        caller.expect("Conference Mail Section:   5\r\nConference File Directory: 7\r\n"
                      "Please Remember these Numbers-they are not shown elsewhere")
        caller.answer("Depress [Enter]", "")
        self.assertEqual(self.record_of("CARL THREE")[84] & 1, 1)

        before = self.read("COMMENTS.BBS")
        caller.answer("> ", "j")
        caller.answer("Which Conference Would You Like to Join? ", "2")
        caller.expect("Conference is private and the Sysop must authorize access.")
        caller.answer(" 1: ", "Please let me into the circle")
        caller.answer(" 2: ", "")
        caller.expect("Thank you. The Sysop will process your request as soon as possible.")
        caller.answer("Depress [Enter]", "")
        entry = self.new_text("COMMENTS.BBS", before)
        self.assertRegex(entry, rb"^Conference  -- Comment from CARL THREE, Time: " + DATE +
                         rb"\n\rPlease let me into the circle\r\n$")
        self.assertEqual(self.record_of("CARL THREE")[84] & 2, 0)

        caller.answer("> ", "q")
        caller.answer("Conference You Wish to Quit? ", "1")
        caller.expect("OK-Removed from Conference")
        self.assertEqual(self.record_of("CARL THREE")[84:87], bytes(3))
        self.assertTrue(log_off(caller))
        caller.close()

        bare = self.bare.call()
        log_on(bare, "CARL THREE", PASSWORD)
        for command in ("j", "q"):
            bare.answer("> ", command)
            bare.expect("Conferences are not supported on this BBS")
        self.assertTrue(log_off(bare))
        bare.close()


if __name__ == "__main__":
    unittest.main()
