#!/usr/bin/env python3
"""Zmodem send over the board's own telnet line against the same send on a bare socket pair.

  bare    zqxfer send -z -> rz over a socket pair: CPU of zqxfer per MiB
  board   a caller on zq-bbs's telnet line (the built-in modem answering) downloads the same file
          with the built-in Zmodem, rz behind the caller's telnet client: CPU of the node per MiB

The node's CPU is counted from the moment the caller's rz starts until it has ended (the
dialogue before and after is left out). The target is board at most 1.5x bare. Best of ROUNDS.

    bench/zmodem_board_line.py [MIB] [ROUNDS]     (after scripts/build release; defaults 64 and 3)
"""
import calendar
import os
import shutil
import struct
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
os.environ.setdefault("ZQ_BIN_DIR", os.path.abspath(os.path.join(here, "..", "build", "bin")))

from callers import SocketCaller, free_port, log_off, log_on  # noqa: E402
from test_mail import user_record  # noqa: E402
from zmodem_vs_lrzsz import ZQXFER, folders, require_programs, run_pair  # noqa: E402
from zqtest import Board, screen_rows, stop, wait_for  # noqa: E402

TARGET = 1.5
MENU = "\xc9\xcd\xcd"   # the top of the main menu's box
# A day's downloads at level 10 up to 32 MiB.
CONFIG = {"board_name": "Bench Board", "max_baud_rate": "9600", "level_calls_per_day[10]": "9",
          "level_daily_kb[10]": "32767"}
# The time a download takes is estimated at the modem's 9600 bps: the caller, at level 10 (offered
# the built-in Zmodem as "P"), has called before today and earned a day's worth of upload bonus.
BONUS_SECONDS = 30 * 3600
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of a running process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def bare(source, target, rounds):
    best = None
    for _ in range(rounds):
        for name in os.listdir(target):
            os.unlink(os.path.join(target, name))
        _, cpu, _ = run_pair([ZQXFER, "send", "-z", "big.bin"], ["rz", "-q"], source, target)
        best = cpu if best is None else min(best, cpu)
    return best


def caller_record():
    record = bytearray(user_record("BENCH CALLER", 10))
    today = calendar.timegm(time.localtime())   # the records keep local time
    struct.pack_into("<III", record, 44, today, 0, BONUS_SECONDS)
    return bytes(record)


def download(caller, node, source, target):
    """One call: logs on, downloads BIG.BIN with the built-in Zmodem and logs off; the node's CPU
    seconds during the transfer."""
    for name in os.listdir(target):
        os.unlink(os.path.join(target, name))
    log_on(caller, "bench caller", "secret")
    caller.answer("> ", "d")
    caller.expect("]uit to Main Menu: ")
    caller.send("p")
    caller.answer("(Enter \"Q\" to Abort): ", "BIG.BIN")
    caller.answer("(Enter \"Q\" to Abort): ", "")
    caller.expect("Ready to Begin Download")
    before = cpu_seconds(node.pid)
    status, errors = caller.run_peer(["rz", "-q", "-y"], target, timeout=600)
    cpu = cpu_seconds(node.pid) - before
    if status != 0:
        sys.exit(f"the download failed: rz {status} {errors}")
    if os.path.getsize(os.path.join(target, "big.bin")) != os.path.getsize(os.path.join(source, "big.bin")):
        sys.exit("the download arrived short")
    caller.expect(MENU)
    if not log_off(caller):
        sys.exit("the node kept the line after the goodbye")
    caller.close()
    return cpu


def board_line(source, target, rounds):
    board = Board(CONFIG)
    node = None
    try:
        shutil.copy(os.path.join(source, "big.bin"), board.path("drive_c", "FILES", "BIG.BIN"))
        screen = board.path("screen.bin")
        port = free_port()
        node = board.start(["ZQ-BBS.CFG"], ZQBBS_COM2=f"telnet:127.0.0.1:{port}", ZQBBS_SCREEN=screen)
        best = None
        for _ in range(rounds):
            if not wait_for(lambda: (r := screen_rows(screen)) and any("Waiting for Call" in row for row in r),
                            timeout=60):
                sys.exit("the node never reached its waiting screen")
            # Each call starts from the same record: a day's download count would refuse the next.
            with open(board.path("drive_c", "ZQ-BBS", "USERS.BBS"), "wb") as f:
                f.write(caller_record())
            cpu = download(SocketCaller(port, telnet=True), node, source, target)
            best = cpu if best is None else min(best, cpu)
        return best
    finally:
        if node is not None and node.poll() is None:
            stop(node)
        board.cleanup()


def main():
    require_programs()
    mib = int(sys.argv[1]) if len(sys.argv) > 1 else 64
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with folders(mib) as (source, target):
        print(f"Zmodem send of {mib} MiB of random data, best of {rounds}")
        on_socket = bare(source, target, rounds) / mib
        on_board = board_line(source, target, rounds) / mib
    print(f"  bare socket pair (zqxfer)     {on_socket * 1000:7.2f} ms CPU/MiB")
    print(f"  board's telnet line (zq-bbs)  {on_board * 1000:7.2f} ms CPU/MiB")
    ratio = on_board / on_socket
    print(f"  ratio {ratio:.2f} x ({'within' if ratio <= TARGET else 'over'} the target of {TARGET} x)")
    return 0 if ratio <= TARGET else 1

if __name__ == "__main__":
    sys.exit(main())
