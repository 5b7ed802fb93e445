#!/usr/bin/env python3
"""Reading mail on large sections, timed as a caller on the loopback telnet line sees it:

  1. a section of 100 000 messages, every 100th to one caller and not yet received: his To search
     with no pause shows and marks all 1 000 (target: under 3 s);
  2. the log-on mail check over 80 sections of 2 000 messages with nothing new (under 1 s);
  3. a detailed subject search without hits over the 100 000 messages (under 3 s).

    bench/read_mail.py      (after scripts/build release)
"""
import os
import select
import socket
import struct
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
os.environ.setdefault("ZQ_BIN_DIR", os.path.abspath(os.path.join(here, "..", "build", "bin")))

from test_mail import USER_SIZE, section_file, user_record  # noqa: E402
from zqtest import Board, screen_rows, stop, wait_for  # noqa: E402

BIG = 100_000
SECTIONS, PER_SECTION = 80, 2_000
POSTED = "Mon Jan 05 10:00:00 2026"
FEBRUARY = 1769904000  # 2026-02-01, after every message: nothing is new for the log-on check


class Line:
    """The caller's end of the telnet line: everything the node sends, searched as it arrives."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.seen = bytearray()

    def expect(self, text, timeout=120):
        wanted = text.encode("latin-1")
        deadline = time.monotonic() + timeout
        while (at := self.seen.find(wanted)) < 0:
            ready, _, _ = select.select([self.sock], [], [], max(0.0, deadline - time.monotonic()))
            data = self.sock.recv(1 << 20) if ready else b""
            if not data:
                sys.exit(f"no {text!r}; last {bytes(self.seen[-200:])!r}")
            # Keep a tail long enough for the text across two reads.
            self.seen = self.seen[-len(wanted):] + data if len(self.seen) > 1 << 16 else self.seen + data
        del self.seen[:at + len(wanted)]

    def answer(self, prompt, text):
        self.expect(prompt)
        self.sock.sendall(text.encode("latin-1") + b"\r")


def big_section():
    messages = []
    for n in range(1, BIG + 1):
        to = "ALICE A" if n % 100 == 0 else "BOB B"
        messages.append((n, 2, 0, POSTED, 0, "BOB B", to, f"Message {n}", "Just a few words of text.\r"))
    return section_file(messages)


def main():
    lines = {65: "Bench Board", 38: "9600", 163: "99", 40: "80"}
    names = list(range(41, 51)) + list(range(68, 78)) + list(range(133, 153)) + list(range(937, 977))
    lines.update({line: f"Section {i + 1}" for i, line in enumerate(names)})
    board = Board(lines)
    port = 27000 + os.getpid() % 2000
    try:
        with open(board.path("drive_c", "ZQ-BBS", "USERS.BBS"), "wb") as f:
            record = bytearray(user_record("ALICE A", 5))
            struct.pack_into("<I", record, 56, FEBRUARY)
            f.write(bytes(record) + user_record("BOB B", 5))
        msgs = board.path("drive_c", "ZQ-BBS", "MSGS")
        data, offsets = big_section()
        with open(os.path.join(msgs, "SEC01"), "wb") as f:
            f.write(data)
        small, _ = section_file([(n, 2, 0, POSTED, 0, "BOB B", "ALICE A", "Old news", "Old.\r")
                                 for n in range(1, PER_SECTION + 1)])
        for section in range(2, SECTIONS + 1):
            with open(os.path.join(msgs, f"SEC{section:02d}"), "wb") as f:
                f.write(small)

        screen = board.path("screen.bin")
        node = board.start(["ZQ-BBS.CFG"], ZQBBS_COM2=f"telnet:127.0.0.1:{port}", ZQBBS_SCREEN=screen)
        wait_for(lambda: (r := screen_rows(screen)) and any("Waiting for Call" in row for row in r), timeout=60)
        line = Line(port)
        line.answer("Do You Want Graphics (y/N)? ", "n")
        line.answer("What is your First Name? ", "alice a")
        line.answer("Enter Your Password: ", "secret")
        line.answer("Which Bulletin", "")
        line.answer("Depress [Enter]", "")
        line.answer("Check for New Messages to You (Y/n)? ", "y")
        started = time.perf_counter()
        line.expect("No Messages Found")
        check = time.perf_counter() - started
        line.answer("Depress [Enter]", "")

        for prompt, text in (("> ", "r"), ("[Enter] to Abort)? ", "1"), ("(Y/n)? ", "n"),
                             ("for Menu)? ", "t"), ("Name to Search For: ", "alice a")):
            line.answer(prompt, text)
        line.answer("('N' for New)? ", "1")
        started = time.perf_counter()
        line.expect("Command: ", timeout=600)
        marked = time.perf_counter() - started

        for prompt, text in (("> ", "r"), ("[Enter] to Abort)? ", "1"), ("(Y/n)? ", "n"),
                             ("for Menu)? ", "s"), ("Enter Subject(s): ", "no such words"),
                             ("[D]etailed Search? ", "d")):
            line.answer(prompt, text)
        line.answer("('N' for New)? ", "1")
        started = time.perf_counter()
        line.expect("Command: ", timeout=600)
        searched = time.perf_counter() - started
        stop(node)

        with open(os.path.join(msgs, "SEC01"), "rb") as f:
            data = f.read()
        received = sum(data[offsets[n - 1] + 45] for n in range(100, BIG + 1, 100))
        print(f"To search marking {received} of 1000 messages received: {marked:.2f} s (target 3 s)")
        print(f"log-on mail check, {SECTIONS - 1} sections of {PER_SECTION} and one of {BIG}, nothing new: "
              f"{check:.2f} s (target 1 s)")
        print(f"detailed subject search without hits over {BIG} messages: {searched:.2f} s (target 3 s)")
        if received != 1000:
            sys.exit("not every message was marked")
    finally:
        board.cleanup()


if __name__ == "__main__":
    main()
