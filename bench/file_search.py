#!/usr/bin/env python3
"""Search times of the file section, end to end: starts zq-bbs with COM2 on a telnet line, lays out
an area whose file database holds 100 000 file records and a directory file of 100 000 entries,
calls in as a telnet client on loopback and times

  W  a mask search over the database (from the mask typed to the end-of-listing question), and
  &  a keyword search through the directory file (from the keyword typed to the main menu),

each matching ten files. The target is under 0.5 s each.

    bench/file_search.py [RECORDS]      (after scripts/build release)
"""
import os
import struct
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
os.environ.setdefault("ZQ_BIN_DIR", os.path.abspath(os.path.join(here, "..", "build", "bin")))

from callers import SocketCaller, free_port, log_on  # noqa: E402
from zqtest import Board, screen_rows, stop, wait_for  # noqa: E402

RECORDS = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
MENU = "\xc9\xcd\xcd"
TARGET = 0.5


def database(records):
    out = bytearray(b"D:\\FILES\\".ljust(96, b"\0"))
    date = ((2026 - 1980) << 9) | (12 << 5) | 20
    for i in range(records):
        name = f"F{i:07d}.{'HIT' if i % (records // 10) == 7 else 'ZIP'}".encode()
        out += bytes(4) + name.ljust(13, b"\0") + bytes(5) + b"\x20" + struct.pack("<HHi", 0, date, 1000 + i) + b"\0"
        if i % 5000 == 4999:
            out += b"D:\\FILES\\".ljust(96, b"\0")
    return bytes(out)


def directory_file(entries):
    lines = [b"Files of the bench\r\n:\r\n"]
    for i in range(entries):
        word = b"NEEDLE" if i % (entries // 10) == 3 else b"ordinary"
        lines.append(b"   F%07d.ZIP    1K   Uploaded Sun Dec 20 10:00:00 2026\r\n" % i)
        lines.append(b"                        A file with an %s description\r\n\r\n" % word)
    return b"".join(lines)


def timed(caller, command, prompt, answer, until):
    caller.answer("> ", command)
    caller.expect(prompt)
    start = time.monotonic()
    caller.send(answer + "\r")
    shown = ""
    # The pager stops a long listing once: the caller asks for the rest without pauses.
    while caller.expect(until, "Continue (Y/n, or [C]ontinuous)? ", timeout=120) == 1:
        shown += caller.before
        caller.send("c")
    caller.before = shown + caller.before
    return time.monotonic() - start


def main():
    board = Board({"board_name": "Bench Board", "max_baud_rate": "9600", "new_caller_level": "10",
                   "level_calls_per_day[10]": "9"})
    try:
        with open(board.path("drive_c", "ZQ-BBS", "FILES2.BBS"), "wb") as f:
            f.write(database(RECORDS))
        with open(board.path("drive_c", "ZQ-BBS", "TEXT", "DIR1"), "wb") as f:
            f.write(directory_file(RECORDS))
        screen = board.path("screen.bin")
        port = free_port()
        node = board.start(["ZQ-BBS.CFG"], ZQBBS_COM2=f"telnet:127.0.0.1:{port}", ZQBBS_SCREEN=screen)
        if not wait_for(lambda: (r := screen_rows(screen)) and any("Waiting for Call" in row for row in r),
                        timeout=60):
            print("the node never reached its waiting screen")
            return 1
        caller = SocketCaller(port, telnet=True)
        log_on(caller, "bench caller", "secret")
        mask = timed(caller, "w", "Mask (Wild Cards Allowed): ", "*.HIT", "(y/N)? ")
        found = caller.before.count(" Bytes")
        caller.send("n\r")
        keyword = timed(caller, "&", "Search for: ", "needle", MENU)
        entries = caller.before.count("NEEDLE")
        caller.close()
        stop(node)
        print(f"W  mask search over {RECORDS} database records: {mask:.3f} s ({found} found)")
        print(f"&  keyword search over {RECORDS} directory entries: {keyword:.3f} s ({entries} found)")
        ok = mask < TARGET and keyword < TARGET
        print("within target" if ok else f"over the target of {TARGET} s")
        return 0 if ok else 1
    finally:
        board.cleanup()


if __name__ == "__main__":
    sys.exit(main())
