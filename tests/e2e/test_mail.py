"""Reading mail on a live node over a real telnet client, against a section file built byte by byte:
the header block, the received mark, private messages, the mail checks, scans, searches and a section
another node holds."""
import os
import struct
import time
import unittest

from callers import TelnetClient, log_off, log_on
from zqtest import Board, screen_rows, stop, wait_for

PORT = 25000 + os.getpid() % 2000
LINES = {"board_name": "Test Board", "max_baud_rate": "9600", "level_calls_per_day[1]": "99",
         "sysop_name": "SARA SYSOP"}
USER_SIZE = 256
# 2026-01-01 00:00:00 as the records keep it (local-epoch seconds).
NEW_YEAR = 1767225600
ENTER = "Depress [Enter]"

CALLERS = [("ALICE A", 5), ("BOB B", 5), ("CARL C", 5), ("SARA SYSOP", 10)]
MESSAGES = [
    # number, from caller, to caller, posted, private, from, to, subject, text
    (1, 1, 0, "Mon Jan 05 10:00:00 2026", 0, "ALICE A", "ALL", "Welcome to the board", "Hello all.\r"),
    (2, 2, 1, "Tue Jan 06 11:30:00 2026", 1, "BOB B", "ALICE A", "Lunch on Friday", "See you at noon.\r"),
    (3, 1, 2, "Wed Jan 07 12:45:00 2026", 0, "ALICE A", "BOB B", "Re: lunch", "Noon is fine.\r"),
]


def text_field(value, width):
    return value.encode("latin-1").ljust(width, b"\0")


def user_record(name, level):
    record = bytearray(USER_SIZE)
    record[0:29] = text_field(name, 29)
    record[29:43] = text_field("SECRET", 14)   # an old plain password, hashed at the first log-on
    struct.pack_into("<I", record, 56, NEW_YEAR)
    record[71] = level
    record[77] = 1
    record[97:100] = bytes([3, 4, 71])
    for start, width, value in ((100, 30, "5 ELM ST"), (130, 20, "AUSTIN"), (150, 3, "TX"), (153, 11, "78701"),
                                (164, 20, "USA"), (184, 15, "(512) 555-1234"), (199, 15, "(512) 555-4321")):
        record[start:start + width] = text_field(value, width)
    return bytes(record)


def section_file(messages):
    """The 8-byte counters, then each 256-byte header and its text, chained by offset."""
    parts = []
    offsets = []
    at = 8
    previous = 0
    for number, from_caller, to_caller, posted, private, from_name, to_name, subject, text in messages:
        header = bytearray(256)
        struct.pack_into("<iHH", header, 0, number, from_caller, to_caller)
        header[8:36] = text_field(posted, 28)
        header[36] = private
        header[56:128] = text_field(subject, 72)
        header[128:164] = text_field(from_name, 36)
        header[164:200] = text_field(to_name, 36)
        struct.pack_into("<iiHH", header, 204, at + 256 + len(text), previous, len(text), private)
        parts += [bytes(header), text.encode("latin-1")]
        offsets.append(at)
        previous = at
        at += 256 + len(text)
    return struct.pack("<ii", messages[-1][0], len(messages)) + b"".join(parts), offsets


def padded(text, width):
    return text.ljust(width)


class Caller(TelnetClient):
    def text_before(self, text):
        """Waits for text; what came before it."""
        self.expect(text)
        return self.before

    def log_on(self, name, check_mail):
        log_on(self, name.lower(), "secret", check_mail=check_mail)

    def command(self, letter):
        self.answer("> ", letter)

    def log_off(self):
        assert log_off(self), "the node kept the line after the goodbye"
        self.close()


class ReadingMail(unittest.TestCase):
    def setUp(self):
        self.board = Board(LINES)
        with open(self.board.path("drive_c", "ZQ-BBS", "USERS.BBS"), "wb") as f:
            for name, level in CALLERS:
                f.write(user_record(name, level))
        self.section = self.board.path("drive_c", "ZQ-BBS", "MSGS", "SEC01")
        data, self.offsets = section_file(MESSAGES)
        with open(self.section, "wb") as f:
            f.write(data)
        self.nodes = []
        self.node = self.start_node(2, 1, PORT)

    def start_node(self, com, number, port):
        screen = self.board.path(f"screen{com}.bin")
        config = "ZQ-BBS.CFG"
        if number != 1:
            config = f"NODE{number}.CFG"
            self.board.write_config({**LINES, "modem_port": str(com), "node_number": str(number)}, config)
        node = self.board.start([config], **{f"ZQBBS_COM{com}": f"telnet:127.0.0.1:{port}"},
                                ZQBBS_SCREEN=screen)
        self.nodes.append(node)
        self.wait_until_idle(screen)
        return node

    def wait_until_idle(self, screen="screen2.bin"):
        path = self.board.path(screen) if not os.path.isabs(screen) else screen
        ready = wait_for(lambda: (r := screen_rows(path)) and any("Waiting for Call" in row for row in r),
                         timeout=60)
        self.assertTrue(ready, "the node never reached its waiting screen")

    def tearDown(self):
        for node in self.nodes:
            if node.poll() is None:
                stop(node)
        self.board.cleanup()

    def section_bytes(self):
        with open(self.section, "rb") as f:
            return f.read()

    def user(self, number):
        with open(self.board.path("drive_c", "ZQ-BBS", "USERS.BBS"), "rb") as f:
            data = f.read()
        return data[(number - 1) * USER_SIZE:number * USER_SIZE]

    def read_all(self, caller, per_message):
        """R, section 1, pause, all from 1; per_message lists the answers for each message shown."""
        caller.command("r")
        caller.answer("Section Number ('?' to List, [Enter] to Abort)? ", "1")
        caller.answer("Pause Between Messages (Y/n)? ", "y")
        caller.answer("Read Mode: (A,F,T,N,S or ? for Menu)? ", "a")
        caller.answer("Start at Which Number ('N' for New)? ", "1")
        shown = ""
        for answers in per_message:
            for prompt, text in answers:
                shown += caller.text_before(prompt)
                if text is not None:
                    caller.send(text + "\r")
        return shown

    def test_callers_read_their_mail(self):
        prompt = "[A]gain [R]eply [F]orward [Q]uit? "
        delete = "Delete message (y/N)? "

        # Alice: the log-on check shows her own message to all, then Bob's private one to her,
        # which it marks received.
        alice = Caller(PORT)
        alice.log_on("alice a", "y")
        seen = alice.text_before(delete)
        self.assertIn("Searching for Messages Newer than Jan 01 00:00:00 2026", seen)
        self.assertIn("Searching Section 01: General Mail  ", seen)
        alice.send("\r")
        alice.answer("<[N]ext> " + prompt, "")
        seen = alice.text_before(delete)
        self.assertIn("Private From: BOB B To: ALICE A\r\n", seen)
        alice.send("\r")
        alice.expect("Updating Message Info")
        alice.answer("<[N]ext> " + prompt, "")
        alice.answer(ENTER, "")
        # Then she reads all three, with every line of the header block.
        shown = self.read_all(alice, [[(delete, ""), (prompt, "")]] * 3)
        self.assertIn("From: ALICE A To: ALL\r\n"
                      f"Message 1,  Section 1: {padded('General Mail', 32)}\r\n"
                      f"Subject:  {padded('Welcome to the board', 60)}\r\n"
                      "Date/Time Posted:  Mon Jan 05 10:00:00 2026\r\n", shown)
        self.assertIn("Private From: BOB B To: ALICE A  [RCVD]\r\n"
                      f"Message 2,  Section 1: {padded('General Mail', 32)}\r\n"
                      f"Subject:  {padded('Lunch on Friday', 60)}\r\n"
                      "Date/Time Posted:  Tue Jan 06 11:30:00 2026\r\n", shown)
        self.assertIn("From: ALICE A To: BOB B\r\n", shown)
        self.assertIn("See you at noon.", shown)
        self.assertIn("<[N]ext> [P]revious [#] ", shown)
        alice.log_off()
        self.wait_until_idle()
        scanned = struct.unpack_from("<I", self.user(1), 56)[0]
        self.assertGreater(scanned, NEW_YEAR + 300 * 86400, "the last mail scan is the log-off time")

        # Bob reads all: the mark on the message to him is the only byte that changes.
        before = self.section_bytes()
        bob = Caller(PORT)
        bob.log_on("bob b", "n")
        self.read_all(bob, [[(prompt, "")], [(delete, ""), (prompt, "")],
                            [(delete, ""), ("Updating Message Info", None), (prompt, "")]])
        bob.log_off()
        self.wait_until_idle()
        after = bytearray(self.section_bytes())
        mark = self.offsets[2] + 45
        self.assertEqual(after[mark], 1)
        after[mark] = 0
        self.assertEqual(bytes(after), before)
        self.assertEqual(struct.unpack_from("<I", self.user(2), 56)[0] > NEW_YEAR, True)

        # Carl never sees the private message, not even by jumping to its number.
        carl = Caller(PORT)
        carl.log_on("carl c", "n")
        shown = self.read_all(carl, [[(prompt, "2")], [(prompt, "")], [(prompt, "")]])
        self.assertNotIn("Lunch on Friday", shown)
        self.assertNotIn("See you at noon", shown)
        self.assertNotIn("Unable to Find Message", shown)
        self.assertEqual(shown.count("Message 1,"), 1)
        self.assertIn("Message 3,", shown)

        # The zippy scan of section 1, line by line.
        carl.command("z")
        carl.answer("Section Number ('?' to List, [Enter] to Abort)? ", "1")
        carl.answer("Start at Which Number ('N' for New)? ", "1")
        listing = carl.text_before(ENTER)
        self.assertIn("1     Fm: " + padded("ALICE A", 20) + " To: " + padded("ALL", 20) + "         "
                      "Jan 05 10:00 26\r\n"
                      "3     Fm: " + padded("ALICE A", 20) + " To: " + padded("BOB B", 20) + "         "
                      "Jan 07 12:45 26\r\n"
                      "End of Messages-\r\n", listing)
        carl.send("\r")

        # Read New Mail from a typed date: both messages he may see.
        carl.command("n")
        carl.answer("(or Depress [Enter] to start search from ", "010626")
        seen = carl.text_before("<[N]ext> " + prompt)
        self.assertIn("Searching for Messages Newer than Jan 06 00:00:00 2026", seen)
        self.assertIn("Message 3,", seen)
        self.assertNotIn("Message 1,", seen)
        carl.send("\r")
        carl.answer(ENTER, "")
        # Read Your Mail from his last mail scan (Enter): the message to all, not the one to Bob.
        carl.command("y")
        carl.answer("(or Depress [Enter] to start search from 010126): ", "")
        seen = carl.text_before("<[N]ext> " + prompt)
        self.assertIn("Message 1,", seen)
        carl.send("\r")
        seen = carl.text_before(ENTER)
        self.assertNotIn("Message 3,", seen)
        carl.send("\r")

        # The subject search in the headers, then in the texts.
        for subjects, kind, hits in (("lunch|welcome", "h", ["Subject WELCOME Found in Subject Line",
                                                              "Subject LUNCH Found in Subject Line"]),
                                     ("noon", "d", ["Subject NOON Found in Line:\r\nNoon is fine."])):
            carl.command("r")
            carl.answer("Section Number ('?' to List, [Enter] to Abort)? ", "1")
            carl.answer("Pause Between Messages (Y/n)? ", "y")
            carl.answer("Read Mode: (A,F,T,N,S or ? for Menu)? ", "s")
            carl.answer("Enter Subject(s): ", subjects)
            carl.answer("[D]etailed Search? ", kind)
            carl.answer("Start at Which Number ('N' for New)? ", "1")
            for hit in hits:
                seen = carl.text_before(ENTER)
                self.assertIn(hit, seen)
                self.assertNotIn("noon.", seen)
                carl.send("\r")
                carl.answer("<[N]ext> " + prompt, "")
            carl.expect("Command: ")

        # A section another node has open is reported, and the command ends.
        self.start_node(3, 2, PORT + 1)
        other = Caller(PORT + 1)
        other.log_on("alice a", "n")
        other.command("r")
        other.answer("Section Number ('?' to List, [Enter] to Abort)? ", "1")
        other.expect("Pause Between Messages (Y/n)? ")
        carl.command("r")
        carl.answer("Section Number ('?' to List, [Enter] to Abort)? ", "1")
        seen = carl.text_before("Command: ")
        self.assertIn("Section 1 is Currently Locked by Another Caller\r\n"
                      "Please Select Another Section, or Depress [Enter] to Abort.", seen)
        other.send("n\r")
        other.answer("Read Mode: (A,F,T,N,S or ? for Menu)? ", "")
        other.log_off()
        carl.log_off()


if __name__ == "__main__":
    unittest.main()
