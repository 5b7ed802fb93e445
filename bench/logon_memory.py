#!/usr/bin/env python3
"""Peak memory of a node during a log-on: a caller registers on a fresh board (one password hash),
then calls again and logs on (one password check); for each call the node's peak resident size
(VmHWM) is read once the main menu's prompt is reached. Target: under 32 MiB.

    bench/logon_memory.py      (after scripts/build release)
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))

from callers import log_on  # noqa: E402
from test_sessions import FRONT_END, FrontEnd, finish  # noqa: E402
from zqtest import Board  # noqa: E402


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


board = Board(FRONT_END)
try:
    front = FrontEnd(board, "ZQ-BBS.CFG", 2)
    results = []
    for what in ("registration", "log-on"):
        node, line = front.call()
        log_on(line, "Mona Lisa", "smile")
        results.append((what, peak_kib(node.pid)))
        line.answer("> ", "g")
        line.answer("  ", "n")
        line.until_closed()
        line.close()
        finish(node)
    for what, kib in results:
        verdict = "ok" if kib < 32 * 1024 else "OVER 32 MiB"
        print(f"peak memory of a node, {what}: {kib / 1024:.1f} MiB ({verdict})")
finally:
    board.cleanup()
