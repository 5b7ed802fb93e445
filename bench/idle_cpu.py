#!/usr/bin/env python3
"""CPU used by idle nodes: starts NODES nodes of one board (default 1), lets them wait for
SECONDS seconds (default 10) and reports the processor time each used.

    bench/idle_cpu.py [NODES] [SECONDS]      (after scripts/build release)
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
bin_dir = os.path.abspath(os.environ.get("ZQ_BIN_DIR", os.path.join(here, "..", "build", "bin")))
nodes = int(sys.argv[1]) if len(sys.argv) > 1 else 1
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
ticks_per_second = os.sysconf("SC_CLK_TCK")

board = tempfile.mkdtemp(prefix="zqbbs-idle-")
processes = []
for n in range(1, nodes + 1):
    config = f"NODE{n}.CFG"
    subprocess.run([os.path.join(bin_dir, "zqcfg"), os.path.join(board, config), f"376={n}", f"36={n}"],
                   check=True)
    env = dict(os.environ, ZQBBS_SHM=f"/zqbbs-idle-{os.getpid()}", **{f"ZQBBS_COM{n}": "none"})
    processes.append(subprocess.Popen([os.path.join(bin_dir, "zq-bbs"), config], cwd=board, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL))
time.sleep(1.0)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


before = [cpu_ticks(p.pid) for p in processes]
time.sleep(seconds)
after = [cpu_ticks(p.pid) for p in processes]
for p in processes:
    p.send_signal(signal.SIGTERM)
    p.wait(timeout=10)
used = [(a - b) / ticks_per_second for a, b in zip(after, before)]
print(f"idle nodes: {nodes}, seconds: {seconds:.0f}")
for n, cpu in enumerate(used, 1):
    print(f"  node {n}: {cpu * 1000:.0f} ms of CPU ({cpu / seconds * 100:.3f}% of one core)")
print(f"  total: {sum(used) * 1000:.0f} ms")
