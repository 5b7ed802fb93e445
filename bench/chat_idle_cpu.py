#!/usr/bin/env python3
"""CPU used by two nodes in an idle internode chat: two telnet callers log on to a board of two
nodes, one pages the other, both enter the chat and then type nothing for SECONDS seconds
(default 30). Reports the processor time the two nodes used meanwhile; the target is under
0.1 s in total.

    bench/chat_idle_cpu.py [SECONDS]      (after scripts/build release)
"""
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
os.environ.setdefault("ZQ_BIN_DIR", os.path.join(here, "..", "build", "bin"))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))

from test_chat import TelnetNode, answer_page, log_on, page  # noqa: E402
from zqtest import Board  # noqa: E402

seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30.0
ticks_per_second = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks_per_second


board = Board(write_config=False)
nodes = [TelnetNode(board, 1), TelnetNode(board, 2)]
try:
    for node in nodes:
        if not node.wait_until_waiting():
            sys.exit(f"node {node.number} never reached its waiting screen")
    ann, bob = log_on(nodes[0], "ann lee"), log_on(nodes[1], "bob ray")
    page(ann, 2)
    answer_page(bob, "ANN LEE", "y")
    for caller in (ann, bob):
        caller.expect_exact("has joined chat")
    time.sleep(1.0)
    before = [cpu_seconds(node.process.pid) for node in nodes]
    time.sleep(seconds)
    used = [cpu_seconds(node.process.pid) - b for node, b in zip(nodes, before)]
    for node, cpu in zip(nodes, used):
        print(f"node {node.number}: {cpu:.3f} s of CPU in {seconds:.0f} s of idle chat")
    total = sum(used)
    print(f"total: {total:.3f} s ({'within' if total < 0.1 else 'OVER'} the 0.1 s target)")
    ann.close()
    bob.close()
finally:
    for node in nodes:
        node.stop()
    board.cleanup()
