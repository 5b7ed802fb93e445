"""The statistics menu over a real telnet client, on a board with a call statistics file, a user
log of the last week with calls in every band, a user file and a download history built byte by
byte: each report compared line by line."""
import datetime
import os
import struct
import unittest
import zoneinfo

from callers import TelnetClient, log_off, log_on
from zqtest import Board, stop, wait_for, screen_rows

PORT = 27000 + os.getpid() % 2000
ENTER = "Depress [Enter]"
BERLIN = zoneinfo.ZoneInfo("Europe/Berlin")


def text_field(value, width):
    return value.encode("latin-1")[:width].ljust(width, b"\0")


def date_text(moment):
    return f"{moment:%a %b} {moment.day:2d} {moment:%H:%M:%S %Y}"


def user_record(name, level, uploads, downloads, conferences, city):
    record = bytearray(256)
    record[0:29] = text_field(name, 29)
    record[29:43] = text_field("SECRET", 14)
    struct.pack_into("<I", record, 44, 1767225600)   # 2026-01-01 00:00:00 local
    record[71] = level
    record[77] = 1
    struct.pack_into("<HH", record, 79, uploads, downloads)
    bits = sum(1 << (k - 1) for k in conferences)
    record[84:87] = bits.to_bytes(3, "little")
    record[97:100] = bytes([3, 4, 71])
    for start, width, value in ((100, 30, "5 ELM ST"), (130, 20, city), (150, 3, "TX"), (153, 11, "78701"),
                                (164, 20, "USA"), (184, 15, "(512) 555-1234"), (199, 15, "(512) 555-4321")):
        record[start:start + width] = text_field(value, width)
    return bytes(record)


def log_record(name, began, city, rate="2400"):
    return (text_field(name, 30) + text_field(date_text(began), 30) + text_field("00:10:00", 30)
            + text_field(rate, 10) + text_field(city, 20))


def stats_file(counts, callers):
    data = bytearray(3184)
    struct.pack_into("<6I", data, 0, *counts)
    for i, name in enumerate(callers):
        data[184 + 30 * i:214 + 30 * i] = text_field(f"2-{name:<26.26}", 30)
    return bytes(data)


class Statistics(unittest.TestCase):
    def setUp(self):
        self.board = Board({"board_name": "Test Board", "max_baud_rate": "9600", "level_calls_per_day[1]": "99",
                            "sysop_name": "SARA SYSOP"})
        home = self.board.path("drive_c", "ZQ-BBS")
        with open(os.path.join(home, "USERS.BBS"), "wb") as f:
            f.write(user_record("SARA SYSOP", 10, 3, 0, [1, 2], "BERLIN"))
            f.write(user_record("ALICE A", 5, 0, 12, [2, 7], "HAMBURG"))
            f.write(user_record("OLD CALLER", 0, 90, 90, [], "GONE"))
        # Percent rounding: 6/90 rounds up to 07, 5/90 (remainder exactly 50) stays 05.
        with open(os.path.join(home, "STATS.BBS"), "wb") as f:
            f.write(stats_file([90, 5, 47, 30, 2, 6], ["ALICE A", "SARA SYSOP", "BOB B"]))
        today = self.today = datetime.datetime.now(BERLIN).date()
        self.days = [today - datetime.timedelta(days=7 - j) for j in range(7)]
        at = lambda day, hour, minute: datetime.datetime(day.year, day.month, day.day, hour, minute)
        log = [log_record("ALICE A", at(self.days[0], 7, 59), "HAMBURG"),      # band 1
               log_record("ALICE A", at(self.days[0], 8, 0), "HAMBURG"),       # band 2
               log_record("BOB B", at(self.days[3], 15, 59), "BREMEN"),        # band 2
               log_record("BOB B", at(self.days[6], 16, 0), "BREMEN"),         # band 3
               log_record("NO NAME", at(self.days[6], 23, 0), ""),
               log_record("ALICE A", at(today, 0, 30), "HAMBURG")]             # today: not counted
        with open(os.path.join(home, "ZQ-BBS.LOG"), "wb") as f:
            f.write(b"".join(log))
        with open(os.path.join(home, "HISTORY.DNL"), "wb") as f:
            for name, count in (("FIRST.ZIP", 4), ("TOP.ARC", 9), ("SECOND.ZIP", 4)):
                f.write(f"{name:<12.12}  {count:6d}\r\n".encode())
        screen = self.board.path("screen2.bin")
        self.node = self.board.start([], ZQBBS_COM2=f"telnet:127.0.0.1:{PORT}", ZQBBS_SCREEN=screen,
                                     TZ="Europe/Berlin")
        ready = wait_for(lambda: (r := screen_rows(screen)) and any("Waiting for Call" in row for row in r),
                         timeout=60)
        self.assertTrue(ready, "the node never reached its waiting screen")

    def tearDown(self):
        if self.node.poll() is None:
            stop(self.node)
        self.board.cleanup()

    def report(self, option):
        """Runs one report and returns its lines up to the Enter prompt."""
        self.caller.answer("Select Option: (C,R,L,F,P,T,Q,G) ", option)
        self.caller.expect(ENTER)
        text = self.caller.before.replace("\x0c", "")
        self.caller.send("\r")
        return [line.rstrip("\r") for line in text.split("\n")]

    def test_every_report_of_the_statistics_menu(self):
        self.caller = TelnetClient(PORT)
        log_on(self.caller, "alice a", "secret")
        self.caller.answer("> ", "%")

        calls = self.report("c")
        start = calls.index("Baud Rate Statistics:")
        self.assertEqual(calls[start:start + 7], [
            "Baud Rate Statistics:",
            "   Total Number of Callers: 90",
            "   Calls at 9600 Baud:           6;  Percent of Calls: 07",
            "   Calls at 4800 Baud:           2;  Percent of Calls: 02",
            "   Calls at 2400 Baud:          30;  Percent of Calls: 33",
            "   Calls at 1200 Baud:          47;  Percent of Calls: 52",
            "   Calls at  300 Baud:           5;  Percent of Calls: 05",
        ])
        week = calls.index("     Date:              12AM-8AM  8AM-4PM  4PM-12AM   Total")
        bands = [(1, 1, 0), (0, 0, 0), (0, 0, 0), (0, 1, 0), (0, 0, 0), (0, 0, 0), (0, 0, 2)]
        expected = [f"     {date_text(datetime.datetime(d.year, d.month, d.day))[:11]}        "
                    f"{b[0]:5d}    {b[1]:5d}     {b[2]:5d}     {sum(b):5d}" for d, b in zip(self.days, bands)]
        self.assertEqual(calls[week + 1:week + 8], expected)
        recent = calls.index("Most Recent Callers:")
        self.assertEqual(calls[recent + 1], f"  {'ALICE A':25} {'SARA SYSOP':25} {'BOB B':25}")

        callers = self.report("r")
        # BOB B has no more than 5 characters and NO NAME is a call without a caller: both are left out.
        when = lambda day, hour, minute: date_text(datetime.datetime(day.year, day.month, day.day, hour, minute))
        self.assertEqual([line for line in callers if "00:10:00" in line], [
            f"{when(self.days[0], 7, 59)} 00:10:00 2400 ALICE A HAMBURG",
            f"{when(self.days[0], 8, 0)} 00:10:00 2400 ALICE A HAMBURG",
            f"{when(self.today, 0, 30)} 00:10:00 2400 ALICE A HAMBURG",
        ])

        members = self.report("l")
        start = members.index("            Level/Name/Laston/Uploads/Downloads/Location")
        self.assertEqual(members[start + 2:start + 7], [
            "10 Thu Jan  1 00:00:00  003/000 SARA SYSOP, BERLIN  ",
            "                   SARA SYSOP  Conferences: 2  ",
            " 5 Thu Jan  1 00:00:00  000/012 ALICE A, HAMBURG  ",
            "                      ALICE A  Conferences: 2 7  ",
            "2 Users Registered.",
        ])

        self.caller.answer("Select Option: (C,R,L,F,P,T,Q,G) ", "f")
        self.caller.answer("Enter Caller's Name: ", "sara sysop")
        self.caller.expect(ENTER)
        self.assertIn("10 Thu Jan  1 00:00:00  003/000 SARA SYSOP, BERLIN  ", self.caller.before)
        self.assertNotIn("ALICE A,", self.caller.before)
        self.caller.send("\r")

        popular = self.report("p")
        start = popular.index("  Most Downloaded Files: ")
        self.assertEqual(popular[start + 1:start + 4], [
            f"  {'TOP.ARC':30}   9     {'':30}   0  ",
            f"  {'FIRST.ZIP':30}   4     {'':30}   0  ",
            f"  {'SECOND.ZIP':30}   4     {'':30}   0  ",
        ])

        top = self.report("t")
        start = top.index("  Top Downloaders:                       Top Uploaders:")
        self.assertEqual(top[start + 1:start + 3], [
            f"  {'ALICE A':30}   12    {'SARA SYSOP':30}   3  ",
            f"  {'':30}   0     {'':30}   0  ",
        ])

        self.caller.answer("Select Option: (C,R,L,F,P,T,Q,G) ", "q")
        self.assertTrue(log_off(self.caller), "the node kept the line after the goodbye")


if __name__ == "__main__":
    unittest.main()
