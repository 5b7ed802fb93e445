#!/usr/bin/env python3
"""CPU used by idle nodes: starts NODES nodes of one board (default 1, at most 8), each on its own
COM port with a telnet line listening on its own loopback port, lets them wait for SECONDS
seconds (default 10) and reports the processor time each used.

    bench/idle_cpu.py [NODES] [SECONDS]      (after scripts/build release)
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
bin_dir = os.path.abspath(os.environ.get("ZQ_BIN_DIR", os.path.join(here, "..", "build", "bin")))
nodes = int(sys.argv[1]) if len(sys.argv) > 1 else 1
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
ticks_per_second = os.sysconf("SC_CLK_TCK")
if not 1 <= nodes <= 8:
    sys.exit("NODES must be 1 to 8: each node has its own COM port")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0

board = tempfile.mkdtemp(prefix="zqbbs-idle-")
processes = []
ports = []
for n in range(1, nodes + 1):
    config = f"NODE{n}.CFG"
    subprocess.run([os.path.join(bin_dir, "zqcfg"), os.path.join(board, config), f"376={n}", f"36={n}"],
                   check=True)
    port = free_port()
    ports.append(port)
    env = dict(os.environ, ZQBBS_SHM=f"/zqbbs-idle-{os.getpid()}", **{f"ZQBBS_COM{n}": f"telnet:127.0.0.1:{port}"})
    processes.append(subprocess.Popen([os.path.join(bin_dir, "zq-bbs"), config], cwd=board, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL))
time.sleep(1.0)
for n, (p, port) in enumerate(zip(processes, ports), 1):
    if p.poll() is not None:
        sys.exit(f"node {n} ended at start-up with code {p.returncode}")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wake_ups(pid):
    with open(f"/proc/{pid}/status") as f:
        return sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)


before = [cpu_ticks(p.pid) for p in processes]
woken_before = [wake_ups(p.pid) for p in processes]
time.sleep(seconds)
after = [cpu_ticks(p.pid) for p in processes]
woken = [wake_ups(p.pid) - w for p, w in zip(processes, woken_before)]
# Checked after the measurement, so the probe connections do not disturb it.
lines = [listening(port) for port in ports]
for p in processes:
    p.send_signal(signal.SIGTERM)
    p.wait(timeout=10)
shutil.rmtree(board, ignore_errors=True)
used = [(a - b) / ticks_per_second for a, b in zip(after, before)]
print(f"idle nodes: {nodes}, seconds: {seconds:.0f} (CPU counted in steps of {1000 / ticks_per_second:.0f} ms)")
for n, cpu in enumerate(used, 1):
    state = f"line on port {ports[n - 1]}" if lines[n - 1] else f"NO line on port {ports[n - 1]}"
    print(f"  node {n}: {cpu * 1000:.0f} ms of CPU ({cpu / seconds * 100:.3f}% of one core), "
          f"{woken[n - 1] / seconds:.1f} wake-ups/s, {state}")
print(f"  total: {sum(used) * 1000:.0f} ms")
