"""Writing mail on a live node over a real telnet client: local, echo and net entries with every
prompt in order and the stored header byte by byte, replies and their notes, kill."""
import os
import struct
import unittest

from test_mail import Caller, section_file, user_record
from zqtest import Board, screen_rows, stop, wait_for

PORT = 27000 + os.getpid() % 2000
ENTER = "Depress [Enter]"
SECTION_PROMPT = "Section Number ('?' to List, [Enter] to Abort)? "
EDIT_PROMPT = "Edit Command: A,C,D,E,L,P,R,S or ? for Menu? "
READ_PROMPT = "[A]gain [R]eply [F]orward [Q]uit? "
TEAR = b"\r--- ZQ-BBS V3.0Dr\r"
ORIGIN = b" * Origin: Test Board (1:2/3)\r"
CALLERS = [("ALICE A", 5), ("BOB B", 5), ("CARL C", 5), ("SARA SYSOP", 10)]
SETTINGS = {
    "board_name": "Test Board", "max_baud_rate": "9600", "max_idle_seconds": "99", "sysop_name": "SARA SYSOP",
    "mail_section_count": "10",
    "section_name[1]": "General Mail", "section_kind[1]": "L",
    "section_name[2]": "Echo Mail", "section_kind[2]": "E", "section_echo_net[2]": "7", "section_echo_node[2]": "8",
    "section_name[3]": "Net Mail", "section_kind[3]": "N",
    "own_zone": "1", "own_net": "2", "own_node": "3", "origin_half1": "Test Board", "origin_half2": "NONE",
}


def walk(data):
    """The messages of a section file along its chain: (offset, header bytes, text bytes)."""
    messages = []
    at = 8
    while at + 256 <= len(data):
        header = data[at:at + 256]
        length = struct.unpack_from("<H", header, 212)[0]
        messages.append((at, header, data[at + 256:at + 256 + length]))
        following = struct.unpack_from("<i", header, 204)[0]
        if following != at + 256 + length:
            break
        at = following
    return messages


def answer_all(caller, steps):
    """Answers each prompt in turn; everything shown before the prompts, the prompts included."""
    seen = ""
    for prompt, reply in steps:
        seen += caller.text_before(prompt) + prompt
        caller.send(reply + "\r")
    return seen


def text(header, start, width):
    return header[start:start + width].split(b"\0")[0].decode("latin-1")


class WritingBoard(unittest.TestCase):
    def setUp(self):
        self.board = Board(SETTINGS)
        with open(self.board.path("drive_c", "ZQ-BBS", "USERS.BBS"), "wb") as f:
            for name, level in CALLERS:
                f.write(user_record(name, level))
        self.nodes = []

    def tearDown(self):
        for node, _ in self.nodes:
            if node.poll() is None:
                stop(node)
            node.stdout.close()
            node.stderr.close()
        self.board.cleanup()

    def start_node(self, com, number, port):
        screen = self.board.path(f"screen{com}.bin")
        config = "ZQ-BBS.CFG"
        if number != 1:
            config = f"NODE{number}.CFG"
            self.board.write_config(dict(SETTINGS, modem_port=str(com), node_number=str(number)), config)
        node = self.board.start([config], **{f"ZQBBS_COM{com}": f"telnet:127.0.0.1:{port}"}, ZQBBS_SCREEN=screen)
        self.nodes.append((node, screen))
        self.assertTrue(wait_for(lambda: (r := screen_rows(screen)) and any("Waiting for Call" in row for row in r),
                                 timeout=60), "the node never reached its waiting screen")
        return node

    def section(self, number):
        path = self.board.path("drive_c", "ZQ-BBS", "MSGS", f"SEC{number:02d}")
        with open(path, "rb") as f:
            return f.read()

    def write_section(self, number, messages):
        with open(self.board.path("drive_c", "ZQ-BBS", "MSGS", f"SEC{number:02d}"), "wb") as f:
            f.write(section_file(messages)[0])

    def activity(self):
        """This node's byte in the communications area (COM2: slot 1)."""
        with open("/dev/shm" + self.board.env()["ZQBBS_SHM"], "rb") as f:
            return f.read(2)[1]

    def header_to(self, caller, section, to, subject):
        caller.command("e")
        caller.answer(SECTION_PROMPT, str(section))
        caller.answer("Who to (Depress [Enter] for All)? ", to)
        caller.answer("Subject: ", subject)


class MessageEntry(WritingBoard):
    def setUp(self):
        super().setUp()
        self.start_node(2, 1, PORT)

    def test_a_local_entry_asks_everything_in_order_and_stores_the_header_field_by_field(self):
        alice = Caller(PORT)
        alice.log_on("alice a", "n")
        alice.command("e")
        shown = answer_all(alice, [(SECTION_PROMPT, "1"), ("Who to (Depress [Enter] for All)? ", "bob b")])
        busy = self.activity()
        shown += answer_all(alice, [
            ("Subject: ", "Lunch; Friday?"), ("Private Message (y/N)? ", "y"), ("Is this OK (Y/N/Abort)? ", "y"),
            ("Do You Want to Use the ANSI Editor (y/N)? ", ""), (" 1: ", "See you at noon; bring a friend."),
            (" 2: ", "Alice"), (" 3: ", ""), (EDIT_PROMPT, "s")])
        shown += alice.text_before("Command: ")
        self.assertEqual(busy, 4, "the node is busy for the others while the message is written")
        self.assertEqual(self.activity(), 0)
        alice.log_off()

        expected = [
            "Mail Sections:\r\n01: " + "General Mail".ljust(32) + " 02: " + "Echo Mail".ljust(32),
            SECTION_PROMPT + "1\r\nSection 1: General Mail\r\n",
            "Who to (Depress [Enter] for All)? bob b\r\nSearching User List\r\n",
            "Subject: Lunch; Friday?\r\n", "Private Message (y/N)? y\r\n",
            "Private From: ALICE A To: BOB B\r\n", "Message 1,  Section 1: General Mail",
            "Subject:  Lunch; Friday?", "Is this OK (Y/N/Abort)? y\r\n",
            "The ANSI Editor Requires That You be Using ANSI.SYS\r\nDo You Want to Use the ANSI Editor (y/N)? ",
            "Enter message text: 99 lines of 80 characters max\r\nAn empty line ends entry\r\n\r\n 1: ",
            "\r\nEdit Options:\r\n[A]bort     [C]ontinue entering [D]elete line\r\n"
            "[E]dit line [L]ist message      [R]eplace line\r\n[S]ave message\r\n", EDIT_PROMPT + "s\r\n",
            "Writing Message\r\n"]
        at = 0
        for piece in expected:
            found = shown.find(piece, at)
            self.assertGreaterEqual(found, 0, f"missing or out of order: {piece!r} in {shown[at:]!r}")
            at = found + len(piece)

        data = self.section(1)
        self.assertEqual(struct.unpack_from("<ii", data, 0), (1, 1))
        [(offset, header, body)] = walk(data)
        self.assertEqual(offset, 8)
        self.assertEqual(struct.unpack_from("<iHH", header, 0), (1, 1, 2))
        posted = header[8:36]
        self.assertRegex(posted[:24].decode(), r"^[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}$")
        self.assertEqual(posted[24:], b"\0\0\0\0")
        self.assertEqual(header[36], 1)
        self.assertEqual(struct.unpack_from("<iiB", header, 37), (0, 0, 0))
        self.assertEqual(header[46:56], bytes(10))
        self.assertEqual(text(header, 56, 72), "Lunch; Friday?")
        self.assertEqual(text(header, 128, 36), "ALICE A")
        self.assertEqual(text(header, 164, 36), "BOB B")
        self.assertEqual(struct.unpack_from("<HHiiHHHH", header, 200),
                         (0, 0, 8 + 256 + len(body), 0, len(body), 1, 0, 0))
        self.assertEqual(header[220:256], bytes(36))
        self.assertEqual(body, b"See you at noon; bring a friend.\rAlice\r")

    def test_echo_and_net_entries(self):
        carl = Caller(PORT)
        carl.log_on("carl c", "n")
        carl.command("e")
        shown = answer_all(carl, [(SECTION_PROMPT, "2"), ("Who to (Depress [Enter] for All)? ", "far away"),
                                  ("Subject: ", "Hello echo")])
        shown += carl.text_before("Is this OK (Y/N/Abort)? ")
        self.assertIn("FAR AWAY is not a Registered User Here", shown)
        self.assertNotIn("Private Message", shown)
        carl.send("y\r")
        carl.answer("Do You Want to Use the ANSI Editor (y/N)? ", "n")
        carl.answer(" 1: ", "Greetings.")
        carl.answer(" 2: ", "")
        carl.answer(EDIT_PROMPT, "s")

        # Net mail to node 0 is refused; then a real address.
        self.header_to(carl, 3, "far away", "Hello net")
        carl.answer("Private Message (y/N)? ", "n")
        carl.answer("Destination Net?  ", "5")
        carl.answer("Destination Node? ", "0")
        shown = carl.text_before("Command: ")
        self.assertNotIn("Is this OK", shown)
        self.header_to(carl, 3, "far away", "Hello net")
        carl.answer("Private Message (y/N)? ", "n")
        carl.answer("Destination Net?  ", "5")
        carl.answer("Destination Node? ", "6")
        shown = carl.text_before("Is this OK (Y/N/Abort)? ")
        self.assertIn("From: CARL C 2/3 To: FAR AWAY 5/6", shown)
        carl.send("y\r")
        carl.answer("Do You Want to Use the ANSI Editor (y/N)? ", "n")
        carl.answer(" 1: ", "Direct.")
        carl.answer(" 2: ", "")
        carl.answer(EDIT_PROMPT, "s")
        carl.expect("Command: ")
        carl.log_off()

        [(_, header, body)] = walk(self.section(2))
        self.assertEqual(body, b"Greetings.\r" + TEAR + ORIGIN)
        self.assertEqual(struct.unpack_from("<H", header, 212)[0], len(body))
        self.assertEqual(struct.unpack_from("<HH", header, 200), (7, 8))
        self.assertEqual(struct.unpack_from("<HH", header, 216), (2, 3))
        self.assertEqual(struct.unpack_from("<H", header, 6)[0], 0)
        self.assertEqual(header[36], 0)
        data = self.section(3)
        self.assertEqual(struct.unpack_from("<ii", data, 0), (1, 1), "the refused message left nothing")
        [(_, header, body)] = walk(data)
        self.assertEqual(struct.unpack_from("<HH", header, 200), (5, 6))
        self.assertEqual(body, b"Direct.\r" + TEAR + ORIGIN)

    def test_a_reply_is_noted_both_ways_and_kill_deletes_an_own_message(self):
        self.write_section(1, [(1, 2, 3, "Mon Jan 05 10:00:00 2026", 0, "BOB B", "CARL C", "Lunch?", "Shall we?\r")])
        carl = Caller(PORT)
        carl.log_on("carl c", "n")
        carl.command("r")
        carl.answer(SECTION_PROMPT, "1")
        carl.answer("Pause Between Messages (Y/n)? ", "y")
        carl.answer("Read Mode: (A,F,T,N,S or ? for Menu)? ", "a")
        carl.answer("Start at Which Number ('N' for New)? ", "1")
        carl.answer("Delete message (y/N)? ", "")
        carl.answer(READ_PROMPT, "r")
        carl.answer("Private Message (y/N)? ", "n")
        shown = carl.text_before("Do You Want to Use the ANSI Editor (y/N)? ")
        self.assertIn("Subject:  RE: Lunch?", shown)
        self.assertIn("*Reply to Message 1", shown)
        carl.send("\r")
        carl.answer(" 1: ", "Sure.")
        carl.answer(" 2: ", "")
        carl.answer(EDIT_PROMPT, "s")
        carl.answer(READ_PROMPT, "")
        shown = carl.text_before("Delete message (y/N)? ")
        self.assertIn("Message 2,", shown)
        carl.send("\r")
        carl.answer(READ_PROMPT, "q")

        # Reading again: the answered message names its reply.
        carl.command("r")
        carl.answer(SECTION_PROMPT, "1")
        carl.answer("Pause Between Messages (Y/n)? ", "y")
        carl.answer("Read Mode: (A,F,T,N,S or ? for Menu)? ", "a")
        carl.answer("Start at Which Number ('N' for New)? ", "1")
        shown = carl.text_before("Delete message (y/N)? ")
        self.assertIn("*There is a Reply: 2", shown)
        carl.send("\r")
        carl.answer(READ_PROMPT, "q")

        carl.command("k")
        carl.answer(SECTION_PROMPT, "1")
        carl.answer("Delete: Which number? ", "2")
        carl.answer("Are You Sure (y/N)? ", "y")
        carl.expect("Message Deleted")
        carl.log_off()

        [(_, first, _), (_, reply, body)] = walk(self.section(1))
        self.assertEqual(struct.unpack_from("<i", first, 41)[0], 2)
        self.assertEqual(struct.unpack_from("<i", reply, 37)[0], 1)
        self.assertEqual(text(reply, 164, 36), "BOB B")
        self.assertEqual(reply[55], 1, "killed")
        self.assertEqual(body, b"Sure.\r")

    def test_a_reply_written_in_the_full_screen_editor_is_saved_quoted_and_noted(self):
        self.write_section(1, [(1, 2, 3, "Mon Jan 05 10:00:00 2026", 0, "BOB B", "CARL C", "Lunch?", "Shall we?\r")])
        carl = Caller(PORT)
        carl.log_on("carl c", "n")
        carl.command("r")
        answer_all(carl, [(SECTION_PROMPT, "1"), ("Pause Between Messages (Y/n)? ", "y"),
                          ("Read Mode: (A,F,T,N,S or ? for Menu)? ", "a"), ("Start at Which Number ('N' for New)? ", "1"),
                          ("Delete message (y/N)? ", ""), (READ_PROMPT, "r"), ("Private Message (y/N)? ", "n"),
                          ("Do You Want to Use the ANSI Editor (y/N)? ", "y"),
                          ("Do You Wish to Quote the Message You're Replying to (Y/N)? ", "y"), (ENTER, "")])
        carl.expect("^KR: Rset Blk")
        carl.send("\x0bd")   # ^KD saves
        carl.expect("Writing Message")
        carl.answer(READ_PROMPT, "q")
        carl.log_off()
        [(_, first, _), (_, reply, body)] = walk(self.section(1))
        self.assertEqual(body, b">Shall we?\r")
        self.assertEqual(struct.unpack_from("<i", reply, 37)[0], 1)
        self.assertEqual(struct.unpack_from("<i", first, 41)[0], 2)


if __name__ == "__main__":
    unittest.main()
