"""The file section over the telnet line: listings and searches compared line by line on a small
board, downloads and uploads with real transfer programs on the caller's side of a telnet
connection (rz, sz, rx and the board's own zqxfer), batches, the files the transfers leave
(UPLOADS.DSC, FILES1.BBS, HISTORY.DNL, the caller log, the caller's counts), and sz/rz run by the
board as external protocols."""
import os
import shutil
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from callers import SocketCaller, free_port, log_on  # noqa: E402
from zqtest import Board, program, screen_rows, stop, wait_for  # noqa: E402

BBS = ("drive_c", "ZQ-BBS")
MENU = "\xc9\xcd\xcd"   # the top of the main menu's box
# Level 10 for new callers (Zmodem is offered to level 10 only); an external protocol that is
# sz and rz themselves: the file as a single argument, nothing else.
CONFIG = {"board_name": "Test Board", "max_baud_rate": "9600", "level_calls_per_day[10]": "9",
          "level_calls_per_day[5]": "9", "external_protocol_count": "1", "protocol_name[1]": "Zmodem by sz/rz",
          "protocol_download_command[1]": "sz -q %F", "protocol_upload_command[1]": "rz -q %",
          "protocol_batch[1]": "N"}


def local_time(year, month, day, hour, minute):
    return time.mktime((year, month, day, hour, minute, 0, 0, 0, -1))


def directory_record(path):
    return path.encode("latin-1").ljust(96, b"\0")


def file_record(name, size, year, month, day, hour=12, minute=0, attributes=0x20):
    date = ((year - 1980) << 9) | (month << 5) | day
    stamp = (hour << 11) | (minute << 5)
    return (bytes(4) + name.encode().ljust(13, b"\0") + bytes(5) + bytes([attributes])
            + struct.pack("<HHi", stamp, date, size) + bytes(1))


def upload_description(name, uploader, date, size, lines, conference=0, private=0):
    record = (name.encode().ljust(14, b"\0") + uploader.encode().ljust(29, b"\0") + date.encode().ljust(25, b"\0")
              + struct.pack("<iBH", size, conference, private))
    for i in range(20):
        record += (lines[i] if i < len(lines) else "").encode().ljust(56, b"\0")
    assert len(record) == 1195
    return record


def text(board_file):
    with open(board_file, "rb") as f:
        return f.read()


class FileSectionCall(unittest.TestCase):
    """A node on a telnet port and one caller logged on at the main menu."""

    LEVEL = 10
    EXTRA = {}

    def setUp(self):
        self.board = Board({**CONFIG, "new_caller_level": str(self.LEVEL), **self.EXTRA})
        self.screen = self.board.path("screen.bin")
        self.lay_out()
        port = free_port()
        self.node = self.board.start(["ZQ-BBS.CFG"], ZQBBS_COM2=f"telnet:127.0.0.1:{port}", ZQBBS_SCREEN=self.screen)
        ready = wait_for(lambda: (r := screen_rows(self.screen)) and any("Waiting for Call" in row for row in r),
                         timeout=60)
        self.assertTrue(ready, "the node never reached its waiting screen")
        self.caller = SocketCaller(port, telnet=True)
        log_on(self.caller, "jane doe", "hidden")
        self.peer_dir = tempfile.mkdtemp(prefix="zqbbs-peer-")

    def tearDown(self):
        self.caller.close()
        if self.node.poll() is None:
            stop(self.node)
        self.board.cleanup()
        shutil.rmtree(self.peer_dir, ignore_errors=True)

    def lay_out(self):
        pass

    def write(self, relative, data, stamp=None):
        path = self.board.path(*relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if stamp is not None:
            os.utime(path, (stamp, stamp))
        return path

    def command(self, letter):
        self.caller.answer("> ", letter)

    def between(self, prompt, answer, until):
        """Answers prompt (once it is seen, unless it is empty) and returns the text up to the
        next of until."""
        if prompt:
            self.caller.expect(prompt)
        self.caller.send(answer + "\r")
        index = self.caller.expect(*until) if isinstance(until, tuple) else self.caller.expect(until)
        return self.caller.before, index

    def user(self):
        return text(self.board.path(*BBS, "USERS.BBS"))[:256]

    def caller_log(self):
        return text(self.board.path(*BBS, "COMLOG1.BBS")).decode("latin-1")

    def protocol(self, letter):
        self.caller.expect("]uit to Main Menu: ")
        self.caller.send(letter)


class Listings(FileSectionCall):
    LEVEL = 5
    EXTRA = {"command_line_part2": "R,S,T,U,W,X,Y,Z,!,@,#,$,%,^,&"}

    def lay_out(self):
        # Area 1 (C:\FILES\) has no database and is walked; area 2 (D:\FILES\) has one.
        self.write("drive_c/FILES/FOO.ZIP", b"z" * 5000, local_time(2026, 12, 20, 10, 0))
        self.write("drive_c/FILES/README", b"read me\r\n", local_time(2020, 1, 5, 9, 30))
        self.write("drive_c/FILES/SUB/DEEP.TXT", b"deep", local_time(2026, 12, 19, 0, 0))
        database = (directory_record("D:\\FILES\\") + file_record("FOO.ZIP", 1000, 2026, 12, 21)
                    + file_record("FOOBAR", 2000, 2026, 12, 21) + file_record("NOTE.TXT", 30, 2019, 3, 4))
        self.write("drive_c/ZQ-BBS/FILES2.BBS", database)
        self.write("drive_c/ZQ-BBS/UPLOADS.DSC",
                   upload_description("CHESS.ZIP", "JOHN SMITH", "Mon Dec 21 08:00:00 2026", 40960,
                                      ["Chess for two players", "with a clock"])
                   + upload_description("HIDDEN.ZIP", "JOHN SMITH", "Mon Dec 21 08:00:00 2026", 2048,
                                        ["chess secrets"], private=1))
        self.write("drive_c/ZQ-BBS/TEXT/DIR0", b"Directory 1 - Games\r\n")
        self.write("drive_c/ZQ-BBS/TEXT/DIR1",
                   b"Games and puzzles\r\n:\r\n"
                   b"   FOO.ZIP         5K   Uploaded Sun Dec 20 10:00:00 2026\r\n"
                   b"                        A fine game of CHESS\r\n"
                   b"                        Uploaded by JOHN SMITH\r\n\r\n"
                   b"   README          1K   Uploaded Sun Jan  5 09:30:00 2020\r\n"
                   b"                        Read this first\r\n\r\n")
        self.write("drive_c/ZQ-BBS/TEXT/DIR1A", b"Games, page A\r\n:\r\n   DEEP.TXT        1K   deep chess\r\n\r\n")

    def test_mask_search_on_a_database_and_a_walked_area(self):
        # "*.*" passes a name without a dot only where the area is walked; "FOO*" passes names
        # with an extension only in the database.
        self.command("w")
        listing, _ = self.between("Mask (Wild Cards Allowed): ", "*.*", "(y/N)? ")
        self.assertEqual(listing.split("\r\n"), [
            "*.*",
            "Searching Drive 1",
            "FOO.ZIP           5000 Bytes     README               9 Bytes    ",
            "DEEP.TXT             4 Bytes     ",
            "Searching Drive 2",
            "FOO.ZIP           1000 Bytes     NOTE.TXT            30 Bytes    ",
            "End of Listing. Search for Detailed File Descriptions ",
        ])
        # The detailed pass: the directory entries of the listed names (whole names only).
        detailed, _ = self.between("", "y", MENU)
        self.assertEqual(detailed.split("\r\n"), [
            "y",
            "Searching Upload Directory",
            "Searching Directory 0",
            "Searching Directory 1",
            "   FOO.ZIP         5K   Uploaded Sun Dec 20 10:00:00 2026",
            "                        A fine game of CHESS",
            "                        Uploaded by JOHN SMITH",
            "",
            "   README          1K   Uploaded Sun Jan  5 09:30:00 2020",
            "                        Read this first",
            "",
            "Searching Directory 1A",
            "   DEEP.TXT        1K   deep chess",
            "",
            "",
            "",
            "",
            "",
        ])
        self.command("w")
        listing, _ = self.between("Mask (Wild Cards Allowed): ", "foo*", "(y/N)? ")
        self.assertEqual(listing.split("\r\n")[1:-1], [
            "Searching Drive 1",
            "Searching Drive 2",
            "FOO.ZIP           1000 Bytes     FOOBAR            2000 Bytes    ",
        ])
        self.caller.send("n\r")

    def test_new_files_since_a_date(self):
        self.command("l")
        listing, _ = self.between("to start search from ", "122026", "(y/N)? ")
        lines = listing.split("\r\n")
        self.assertEqual(lines[1:], [
            "Looking for Files Newer than 12-20-26, 00:00...",
            "Searching Drive 1",
            "FOO.ZIP           5000 Bytes     ",
            "Searching Drive 2",
            "FOO.ZIP           1000 Bytes     ",
            "End of Listing. Search for Detailed File Descriptions ",
        ])
        self.caller.send("n\r")
        # A date that is none (month 13) searches from the last call, which is today's logon.
        self.command("l")
        listing, _ = self.between("to start search from ", "130126", ("(y/N)? ", "No Files Found"))
        self.assertIn("Looking for Files Newer than", listing)

    def test_keyword_search(self):
        self.command("&")
        listing, _ = self.between("Search for: ", "chess", MENU)
        self.assertEqual(listing.split("\r\n"), [
            "chess",
            "Searching Upload Directory",
            "   CHESS.ZIP       40K   Uploaded Mon Dec 21 08:00:00 2026",
            "                         Chess for two players",
            "                         with a clock",
            "                         Uploaded by JOHN SMITH",
            "",
            "Searching Directory 0",
            "Searching Directory 1",
            "   FOO.ZIP         5K   Uploaded Sun Dec 20 10:00:00 2026",
            "                        A fine game of CHESS",
            "                        Uploaded by JOHN SMITH",
            "",
            "Searching Directory 1A",
            "   DEEP.TXT        1K   deep chess",
            "",
            "",
            "",
            "",
        ])

    def test_directories_and_pages(self):
        prompt = "[Enter] to Quit): "
        self.command("f")
        shown, _ = self.between(prompt, "1", prompt)
        self.assertIn("Games and puzzles\r\n \r\n   FOO.ZIP         5K", shown)
        shown, _ = self.between("", "a", prompt)
        self.assertIn("Games, page A", shown)
        # "?" after a page goes back to the directory's first page.
        shown, _ = self.between("", "?", prompt)
        self.assertIn("Games and puzzles", shown)
        shown, _ = self.between("", "?", prompt)
        self.assertIn("Directory 1 - Games", shown)
        # A directory without a file shows the recent uploads.
        shown, _ = self.between("", "7", prompt)
        self.assertIn("Recently Uploaded Files. THESE FILES ARE UNTESTED", shown)
        self.assertIn("CHESS.ZIP", shown)
        self.assertNotIn("HIDDEN.ZIP", shown)
        self.caller.send("\r")
        self.caller.expect("> ")


def history(board):
    data = text(board.path(*BBS, "HISTORY.DNL"))
    return {data[i:i + 12].decode().rstrip(): int(data[i + 14:i + 20]) for i in range(0, len(data), 22)}


@unittest.skipUnless(shutil.which("sz") and shutil.which("rz") and shutil.which("rx") and shutil.which("sx"),
                     "lrzsz not installed")
class Transfers(FileSectionCall):
    def lay_out(self):
        # Every byte value, runs of IAC and the CR forms telnet treats specially.
        pattern = bytes(range(256)) * 64 + b"\xff\xff\xff\r\n\r\0\r" * 300
        self.files = {"A.BIN": os.urandom(300_000) + pattern, "B.BIN": pattern, "C.TXT": b"plain text\r\n" * 500}
        records = directory_record("C:\\FILES\\")
        for name, data in self.files.items():
            self.write("drive_c/FILES/" + name, data)
            records += file_record(name, len(data), 2026, 12, 20)
        # A database for area 1, so that uploads are added to it.
        self.write("drive_c/ZQ-BBS/FILES1.BBS", records)
        self.database_length = len(records)

    def received(self, name):
        return text(os.path.join(self.peer_dir, name))

    def download(self, letter, names):
        self.command("d")
        self.protocol(letter)
        if len(names) == 1 and letter.upper() not in "SP":
            self.caller.answer("Return to Abort)? ", names[0])
            return
        for name in names + [""]:
            self.caller.answer("(Enter \"Q\" to Abort): ", name)
        self.caller.expect("Ready to Begin Download")

    def upload(self, letter, name, description):
        self.command("u")
        self.protocol(letter)
        self.caller.answer("Return to Abort)? ", name)
        self.caller.answer("Will this be a private file for the SYSOP (y/N)? ", "n")
        for number, line in enumerate(description + [""], 1):
            self.caller.answer(f"{number:2d}:                      ", line)

    def test_zmodem_batch_xmodem_and_sealink_downloads(self):
        self.download("p", ["A.BIN", "B.BIN", "C.TXT"])
        status, errors = self.caller.run_peer(["rz", "-q", "-y"], self.peer_dir)
        self.assertEqual(status, 0, errors)
        summary, _ = self.between("", "", MENU)
        self.assertIn("Total Downloads:   3", summary)
        for name, data in self.files.items():
            self.assertEqual(self.received(name.lower()), data, name)

        # Xmodem-CRC to rx: the file in 128-byte blocks, the last padded with 1Ah.
        self.download("x", ["C.TXT"])
        self.caller.expect("To cancel type CTRL-X until download aborts\r\n")
        status, errors = self.caller.run_peer(["rx", "-c", "-q", "xm.txt"], self.peer_dir)
        self.assertEqual(status, 0, errors)
        self.assertEqual(self.received("xm.txt").rstrip(b"\x1a"), self.files["C.TXT"])
        self.caller.expect(MENU)

        # SeaLink to the board's own receiver.
        self.download("s", ["B.BIN"])
        sealink = os.path.join(self.peer_dir, "sealink")
        os.makedirs(sealink)
        status, errors = self.caller.run_peer([program("zqxfer"), "receive", "-s", sealink], self.peer_dir)
        self.assertEqual(status, 0, errors)
        self.assertEqual(os.listdir(sealink), ["B.BIN"])
        self.assertEqual(text(os.path.join(sealink, "B.BIN")), self.files["B.BIN"])
        self.caller.expect(MENU)

        self.assertEqual(history(self.board), {"A.BIN": 1, "B.BIN": 2, "C.TXT": 2})
        user = self.user()
        self.assertEqual(struct.unpack_from("<H", user, 81)[0], 5, "downloads")
        # Each transfer adds its bytes in kilobytes, rounded up.
        kilobytes = sum((sum(len(self.files[n]) for n in names) + 1023) // 1024
                        for names in (("A.BIN", "B.BIN", "C.TXT"), ("C.TXT",), ("B.BIN",)))
        self.assertEqual(struct.unpack_from("<H", user, 68)[0], kilobytes, "kilobytes today")
        log = self.caller_log()
        for entry in ("b A.BIN", "b B.BIN", "b C.TXT", "  C:\\ZQ-BBS\\PBATCH01.LST", "  C:\\FILES\\C.TXT",
                      "  C:\\ZQ-BBS\\SBATCH01.LST"):
            self.assertIn(entry + "\r\n", log)
        self.assertEqual(log.count("S DNLD"), 3)

    def test_zmodem_upload_under_the_typed_name(self):
        source = os.path.join(self.peer_dir, "whatever.bin")
        data = os.urandom(70_000) + bytes(range(256)) * 8
        with open(source, "wb") as f:
            f.write(data)
        self.upload("p", "new.dat", ["A test upload"])
        self.caller.expect("Ready to start")
        status, errors = self.caller.run_peer(["sz", "-q", source], self.peer_dir)
        self.assertEqual(status, 0, errors)
        summary, _ = self.between("", "", MENU)
        self.assertIn("Upload Successful-Thank you", summary)
        self.assertIn("Total Uploads:     1", summary)

        uploads = self.board.path("drive_d", "FILES", "UPLOADS")
        self.assertEqual(sorted(os.listdir(uploads)), ["NEW.DAT"], "nothing else is left, no scratch folder")
        self.assertEqual(text(os.path.join(uploads, "NEW.DAT")), data)
        record = text(self.board.path(*BBS, "UPLOADS.DSC"))
        self.assertEqual(len(record), 1195)
        self.assertEqual(record[0:14], b"NEW.DAT".ljust(14, b"\0"))
        self.assertEqual(record[14:43], b"JANE DOE".ljust(29, b"\0"))
        self.assertRegex(record[43:67].decode(), r"^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}$")
        self.assertEqual(record[67], 0)
        self.assertEqual(struct.unpack_from("<iBH", record, 68), (len(data), 0, 0))
        self.assertEqual(record[75:131], b"A test upload".ljust(56, b"\0"))
        self.assertEqual(record[131:], bytes(19 * 56))

        database = text(self.board.path(*BBS, "FILES1.BBS"))
        self.assertEqual(len(database), self.database_length + 96 + 32)
        added = database[self.database_length:]
        self.assertEqual(added[:96], directory_record("D:\\FILES\\UPLOADS\\"))
        self.assertEqual(added[100:113], b"NEW.DAT".ljust(13, b"\0"))
        self.assertEqual(struct.unpack_from("<i", added, 96 + 27)[0], len(data))
        self.assertEqual(struct.unpack_from("<H", self.user(), 79)[0], 1, "uploads")
        self.assertIn("S UPLD\r\n", self.caller_log())

    def test_xmodem_upload_by_sx(self):
        source = os.path.join(self.peer_dir, "sent.txt")
        data = b"an Xmodem upload\r\n" * 100
        with open(source, "wb") as f:
            f.write(data)
        self.upload("x", "xm.txt", ["By sx"])
        self.caller.expect("To abort, hit CTRL-X until upload aborts\r\n")
        status, errors = self.caller.run_peer(["sx", "-q", source], self.peer_dir)
        self.assertEqual(status, 0, errors)
        summary, _ = self.between("", "", MENU)
        self.assertIn("Upload Successful-Thank you", summary)
        stored = text(self.board.path("drive_d", "FILES", "UPLOADS", "XM.TXT"))
        # Xmodem carries whole blocks: the last is padded with 1Ah.
        self.assertEqual(stored.rstrip(b"\x1a"), data)
        self.assertEqual(len(stored) % 128, 0)
        self.assertEqual(struct.unpack_from("<H", self.user(), 79)[0], 1, "uploads")

    def test_sealink_upload_under_the_typed_name(self):
        source = os.path.join(self.peer_dir, "offered.bin")
        data = os.urandom(20_000)
        with open(source, "wb") as f:
            f.write(data)
        self.upload("s", "sea.bin", [])
        self.caller.expect("To abort, hit CTRL-D until upload aborts\r\n")
        status, errors = self.caller.run_peer([program("zqxfer"), "send", "-s", source], self.peer_dir)
        self.assertEqual(status, 0, errors)
        summary, _ = self.between("", "", MENU)
        self.assertIn("Total Uploads:     1", summary)
        uploads = self.board.path("drive_d", "FILES", "UPLOADS")
        self.assertEqual(sorted(os.listdir(uploads)), ["SEA.BIN"])
        self.assertEqual(text(os.path.join(uploads, "SEA.BIN")), data)

    def test_sz_and_rz_as_external_protocols(self):
        self.download("z", ["C.TXT"])
        self.caller.expect("Begin your download now\r\n")
        status, errors = self.caller.run_peer(["rz", "-q", "-y"], self.peer_dir)
        self.assertEqual(status, 0, errors)
        self.caller.expect(MENU)
        self.assertEqual(self.received("C.TXT"), self.files["C.TXT"])

        source = os.path.join(self.peer_dir, "sent.bin")
        data = bytes(range(256)) * 40
        with open(source, "wb") as f:
            f.write(data)
        self.upload("z", "ext.dat", [])
        self.caller.expect("Begin your upload now\r\n")
        status, errors = self.caller.run_peer(["sz", "-q", source], self.peer_dir)
        self.assertEqual(status, 0, errors)
        summary, _ = self.between("", "", MENU)
        self.assertIn("Upload Successful-Thank you", summary)
        uploads = self.board.path("drive_d", "FILES", "UPLOADS")
        self.assertEqual(sorted(os.listdir(uploads)), ["EXT.DAT"])
        self.assertEqual(text(os.path.join(uploads, "EXT.DAT")), data)
        self.assertEqual(history(self.board), {"C.TXT": 1})


if __name__ == "__main__":
    unittest.main()
