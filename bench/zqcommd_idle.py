#!/usr/bin/env python3
"""The resident line daemon at rest and at a hang-up: starts zqcommd with four ports and four
nodes that take their lines through it, lets them wait SECONDS seconds (default 30) and reports
the processor time the daemon and the nodes used (target: under 0.05 s in all); then calls node 1,
hangs up, and reports how long the node took to see the carrier go (target: within 1 s).

    bench/zqcommd_idle.py [SECONDS]      (after scripts/build release)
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
seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30.0
ticks_per_second = os.sysconf("SC_CLK_TCK")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_until(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.01)
    return False


board = tempfile.mkdtemp(prefix="zqbbs-zqcommd-")
sock = os.path.join(board, "zqcomm.sock")
ports = [free_port() for _ in range(4)]
env = dict(os.environ, ZQBBS_SHM=f"/zqbbs-zqcommd-{os.getpid()}", ZQBBS_ZQCOMM=sock,
           **{f"ZQBBS_COM{n}": f"telnet:127.0.0.1:{ports[n - 1]}" for n in range(1, 5)})
daemon = subprocess.Popen([os.path.join(bin_dir, "zqcommd"), "--ports", "4"], cwd=board, env=env,
                          stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wait_until(lambda: os.path.exists(sock), 10)
nodes = []
for n in range(1, 5):
    config = f"NODE{n}.CFG"
    subprocess.run([os.path.join(bin_dir, "zqcfg"), os.path.join(board, config), f"node_number={n}",
                    f"modem_port={n}", "use_resident_driver=N"], check=True)
    events = open(os.path.join(board, f"events{n}"), "wb")
    nodes.append(subprocess.Popen([os.path.join(bin_dir, "zq-bbs"), config], cwd=board, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=events))


def events(n):
    with open(os.path.join(board, f"events{n}")) as f:
        return f.read()


# The nodes set their modems up before they wait: measure once all of them wait.
wait_until(lambda: all("waiting for calls" in events(n) for n in range(1, 5)), 60)
time.sleep(8)
everyone = [daemon] + nodes
before = [cpu_ticks(p.pid) for p in everyone]
time.sleep(seconds)
after = [cpu_ticks(p.pid) for p in everyone]
used = [(a - b) / ticks_per_second for a, b in zip(after, before)]

caller = socket.create_connection(("127.0.0.1", ports[0]))
caller.settimeout(30)
seen_text = b""
while b"Do You Want Graphics" not in seen_text:   # the node now waits for the caller's answer
    data = caller.recv(4096)
    if not data:
        break
    seen_text += data
caller.close()
hung_up = time.monotonic()
seen = wait_until(lambda: "carrier lost" in events(1), 30)
after_hang_up = time.monotonic() - hung_up

for p in nodes + [daemon]:
    p.send_signal(signal.SIGTERM)
    p.wait(timeout=30)
shutil.rmtree(board, ignore_errors=True)
print(f"zqcommd with 4 waiting nodes for {seconds:.0f} s (CPU counted in steps of {1000 / ticks_per_second:.0f} ms)")
print(f"  daemon: {used[0] * 1000:.0f} ms")
for n, cpu in enumerate(used[1:], 1):
    print(f"  node {n}: {cpu * 1000:.0f} ms")
print(f"  total: {sum(used) * 1000:.0f} ms (target under 50 ms)")
print(f"  hang-up seen by the node after {after_hang_up:.2f} s (target within 1 s)" if seen
      else "  the node never saw the hang-up")
