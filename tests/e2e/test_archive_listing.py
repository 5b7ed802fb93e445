"""Main-menu ^ over the telnet line: the members of a ZIP that the real zip made, compared with
the archive tool's own listing, and a crafted archive whose entries loop, after which the node
goes on serving the caller."""
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_file_section import MENU, FileSectionCall  # noqa: E402

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def looping_zoo():
    """A ZOO archive of two entries whose second points back at the first."""
    tag = 0xFDC4A7DC
    header = b"ZOO 2.10 Archive.\x1a".ljust(20, b"\0") + struct.pack("<IIIBB", tag, 34, 0, 2, 0)

    def entry(name, next_offset):
        fields = struct.pack("<IBBIIHHHIIBBBBIH", tag, 1, 2, next_offset, 0, (12 << 9) | (5 << 5) | 1, 0, 0, 10, 5,
                             1, 0, 0, 0, 0, 0)
        return fields + name.ljust(13, b"\0") + bytes(5)
    return header + entry(b"FIRST.TXT", 90) + entry(b"LOOP\x1b[2J", 34)


class ArchiveListing(FileSectionCall):
    LEVEL = 5
    EXTRA = {"command_line_part2": "R,S,T,U,W,X,Y,Z,!,@,#,$,%,^,&"}

    def lay_out(self):
        work = tempfile.mkdtemp(prefix="zqbbs-zip-")
        os.makedirs(os.path.join(work, "Docs"))
        with open(os.path.join(work, "Docs", "Guide.txt"), "wb") as f:
            f.write(b"how to play\r\n" * 300)
        with open(os.path.join(work, "GAME.EXE"), "wb") as f:
            f.write(bytes((i * 31) & 0xFF for i in range(7000)))
        for name in ("Docs/Guide.txt", "GAME.EXE"):
            stamp = time.mktime((2024, 7, 14, 9, 45, 0, 0, 0, -1))
            os.utime(os.path.join(work, name), (stamp, stamp))
        archive = self.board.path("drive_c", "FILES", "GAME.ZIP")
        os.makedirs(os.path.dirname(archive), exist_ok=True)
        subprocess.run(["zip", "-q", "-X", archive, "GAME.EXE", "Docs/Guide.txt"], cwd=work, check=True)
        self.zipinfo = subprocess.run(["unzip", "-Z", "-l", "-T", archive], capture_output=True, text=True,
                                      check=True).stdout
        self.write("drive_c/FILES/LOOP.ZOO", looping_zoo())

    def expected_zip_lines(self):
        lines = []
        for row in self.zipinfo.splitlines():
            fields = row.split()
            if len(fields) != 9 or len(fields[0]) != 10:
                continue
            length, size, stamp, name = int(fields[3]), int(fields[5]), fields[7], fields[8]
            year, month, day = int(stamp[:4]), int(stamp[4:6]), int(stamp[6:8])
            lines.append("%02d %s %02d  %-8d  %-8d %-40.40s  " % (day, MONTHS[month - 1], year - 1900, length, size,
                                                                  name.lower()))
        return lines

    def test_zip_members_as_the_archive_tool_lists_them(self):
        self.command("^")
        listing, _ = self.between("Enter the Name of the Compressed File to List: ", "game.zip", "Depress [Enter]")
        lines = listing.split("\r\n")
        start = lines.index("Date:      Length:   Size:    (Directory/)Name:")
        expected = self.expected_zip_lines()
        self.assertEqual(len(expected), 2)
        self.assertEqual(lines[start + 1:], expected + ["This File will Require the PKZip Program to Decompress", ""])
        self.caller.send("\r")
        self.caller.expect(MENU)

    def test_looping_archive_ends_and_the_node_goes_on(self):
        self.command("^")
        self.caller.expect("Enter the Name of the Compressed File to List: ")
        self.caller.send("loop.zoo\r")
        self.caller.expect("Depress [Enter]", timeout=5)
        listing = self.caller.before
        self.assertIn("first.txt     10        5         01 May 92\r\n", listing)
        self.assertIn("loop?[2j      10        5         01 May 92\r\n", listing)
        self.assertEqual(listing.count("first.txt"), 1)
        self.assertIn("This File will Require the Zoo Program to Decompress", listing)
        self.caller.send("\r")
        self.caller.expect(MENU)
        # A wild card finds the file but is not opened.
        self.command("^")
        listing, _ = self.between("Enter the Name of the Compressed File to List: ", "loop.*", "Depress [Enter]")
        self.assertIn("Cannot read File: LOOP.*", listing)
        self.caller.send("\r")
        self.caller.expect(MENU)


if __name__ == "__main__":
    unittest.main()
