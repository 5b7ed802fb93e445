"""The full-screen editor over a real telnet connection: keys as the caller's terminal sends them,
and the message text each sequence leaves in the section file; quoting a reply in an echo section."""
import os
import unittest

from test_mail import Caller
from test_mail_writing import ENTER, ORIGIN, READ_PROMPT, SECTION_PROMPT, TEAR, WritingBoard, answer_all, walk

PORT = 29000 + os.getpid() % 2000
SUMMARY_END = "^KR: Rset Blk"
SAVE = "\x0bD"
UP = "\x1b[A"
LEFT = "\x1b[D"

# (subject, what the caller types once the editor is drawn, the stored text or None when nothing
# is written, a text the editor must show on the way)
CASES = [
    ("wrap", "a" * 70 + " bcdefgh" + SAVE, b"a" * 70 + b"\rbcdefgh\r", None),
    ("delete line", "one\rtwo\rthree" + UP + "\x19" + SAVE, b"one\rthree\r", None),
    ("no block", "a\rb\x0bB\x0bY" + SAVE, b"a\rb\r", "NO BLOCK MARKED"),
    ("block", "a\rb\rc" + UP + "\x0bB\r\x0bK\x0bY" + SAVE, b"a\r", "DELETING BLOCK"),
    ("saved at once", SAVE, b"\r", None),
    ("abandoned", "lost words\x0bQ", None, None),
    ("DEL", "abc" + LEFT + LEFT + "\x7f" + SAVE, b"ac\r", None),
    ("ESC [ K", "xyz" + LEFT + LEFT + "\x1b[K" + SAVE, b"xz\r", None),
    ("tab", "a\tb" + SAVE, b"a       b\r", None),
]


class FullScreenEditor(WritingBoard):
    def setUp(self):
        super().setUp()
        self.start_node(2, 1, PORT)

    def test_typed_sequences_and_the_texts_they_save(self):
        alice = Caller(PORT)
        alice.log_on("alice a", "n")
        for subject, typed, stored, shown in CASES:
            alice.command("e")
            answer_all(alice, [(SECTION_PROMPT, "1"), ("Who to (Depress [Enter] for All)? ", ""),
                               ("Subject: ", subject), ("Is this OK (Y/N/Abort)? ", "y"),
                               ("Do You Want to Use the ANSI Editor (y/N)? ", "y"), (ENTER, "")])
            alice.expect(SUMMARY_END)
            alice.send(typed)
            if shown:
                alice.expect(shown)
            if stored is not None:
                alice.expect("Writing Message")
        alice.log_off()
        saved = [body for _, _, body in walk(self.section(1))]
        self.assertEqual(saved, [stored for _, _, stored, _ in CASES if stored is not None])

    def test_a_quoted_reply_leaves_out_the_echo_control_lines(self):
        answered = "\rHello\r\rSecond line\r--- Elsewhere\rSEEN-BY: 1/2 3/4\r\x01PATH: 1/2\r"
        self.write_section(2, [(1, 2, 3, "Mon Jan 05 10:00:00 2026", 0, "BOB B", "CARL C", "Lunch?", answered)])
        carl = Caller(PORT)
        carl.log_on("carl c", "n")
        carl.command("r")
        answer_all(carl, [(SECTION_PROMPT, "2"), ("Pause Between Messages (Y/n)? ", "y"),
                          ("Read Mode: (A,F,T,N,S or ? for Menu)? ", "a"), ("Start at Which Number ('N' for New)? ", "1"),
                          ("Delete message (y/N)? ", ""), (READ_PROMPT, "r"),
                          ("Do You Want to Use the ANSI Editor (y/N)? ", "y"),
                          ("Do You Wish to Quote the Message You're Replying to (Y/N)? ", "y"), (ENTER, "")])
        carl.expect(SUMMARY_END)
        # The quoted text is drawn below the summary: a blank line inside it keeps its one blank.
        self.assertIn("\x1b[1;1H>Hello\x1b[K\x1b[2;1H \x1b[K", carl.text_before("\x1b[3;1H"))
        carl.send(SAVE)
        carl.expect("Writing Message")
        carl.answer(READ_PROMPT, "q")
        carl.log_off()
        [_, (_, _, body)] = walk(self.section(2))
        self.assertEqual(body, b">Hello\r \r>Second line\r>--- Elsewhere\r" + TEAR + ORIGIN)


if __name__ == "__main__":
    unittest.main()
