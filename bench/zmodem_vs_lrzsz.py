#!/usr/bin/env python3
"""Transfer speed against lrzsz over one loopback path (a socket pair), in one run:

  send     zqxfer send -z  -> rz          against  sz -> rz
  receive  sz -> zqxfer receive -z        against  sz -> rz
  xmodem   1K-Xmodem blocks (round trips) per second: zqxfer -> rx, sx -> zqxfer, sx -> rx

Throughput in MiB/s (file size over the time until the receiver ended) and CPU seconds per MiB
of the side being compared; ratios are ours over theirs (throughput above 1 and CPU below 1
favour us). Best of ROUNDS runs each.

    bench/zmodem_vs_lrzsz.py [MIB] [ROUNDS]     (after scripts/build release; defaults 64 and 3)
"""
import contextlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
bin_dir = os.path.abspath(os.environ.get("ZQ_BIN_DIR", os.path.join(here, "..", "build", "bin")))
ZQXFER = os.path.join(bin_dir, "zqxfer")
XMODEM_MIB = 4


def require_programs():
    for program in ("sz", "rz", "sx", "rx"):
        if not shutil.which(program):
            sys.exit(f"{program} not found: install lrzsz")
    if not os.access(ZQXFER, os.X_OK):
        sys.exit(f"{ZQXFER} not found: run scripts/build release")


def run_pair(first, second, cwd_first, cwd_second):
    """Runs a sender (first) against a receiver (second): (seconds until the receiver had the
    file and ended, CPU seconds of first, of second). The sender's own pause after the closing
    exchange, which lets the last bytes reach a modem before it hangs up, is not counted."""
    one, two = socket.socketpair()
    start = time.monotonic()
    a = subprocess.Popen(first, stdin=one, stdout=one, stderr=subprocess.DEVNULL, cwd=cwd_first)
    b = subprocess.Popen(second, stdin=two, stdout=two, stderr=subprocess.DEVNULL, cwd=cwd_second)
    one.close()
    two.close()
    cpu = {}
    status = {}
    ended = {}
    while len(cpu) < 2:
        pid, code, usage = os.wait4(-1, 0)
        if pid in (a.pid, b.pid):
            ended[pid] = time.monotonic()
            cpu[pid] = usage.ru_utime + usage.ru_stime
            status[pid] = code
    wall = ended[b.pid] - start
    a.returncode, b.returncode = status[a.pid], status[b.pid]
    if status[a.pid] != 0 or status[b.pid] != 0:
        sys.exit(f"transfer failed: {first[0]} -> {second[0]} ({status[a.pid]}, {status[b.pid]})")
    return wall, cpu[a.pid], cpu[b.pid]


def best(runs):
    """The fastest run's wall time and the smallest CPU time seen."""
    return min(r[0] for r in runs), min(r[1] for r in runs)


def measure(first, second, source_dir, target, side, size, rounds):
    runs = []
    for _ in range(rounds):
        for name in os.listdir(target):
            os.unlink(os.path.join(target, name))
        wall, cpu_first, cpu_second = run_pair(first, second, source_dir, target)
        runs.append((wall, cpu_first if side == 0 else cpu_second))
    wall, cpu = best(runs)
    return size / wall, cpu / size  # MiB/s, CPU s per MiB


@contextlib.contextmanager
def folders(mib):
    """A source folder holding big.bin, mib MiB of random data, and an empty target folder;
    removed afterwards."""
    work = tempfile.mkdtemp(prefix="zqxfer-bench-")
    try:
        source = os.path.join(work, "source")
        target = os.path.join(work, "target")
        os.makedirs(source)
        os.makedirs(target)
        with open(os.path.join(source, "big.bin"), "wb") as f:
            for _ in range(mib):
                f.write(os.urandom(1 << 20))
        yield source, target
    finally:
        shutil.rmtree(work, ignore_errors=True)


def report(title, ours, theirs):
    print(f"{title}")
    print(f"  zqxfer   {ours[0]:8.1f} MiB/s   {ours[1] * 1000:7.2f} ms CPU/MiB")
    print(f"  lrzsz    {theirs[0]:8.1f} MiB/s   {theirs[1] * 1000:7.2f} ms CPU/MiB")
    print(f"  ratio    {ours[0] / theirs[0]:8.2f} x speed  {ours[1] / theirs[1]:7.2f} x CPU")


def main():
    require_programs()
    mib = int(sys.argv[1]) if len(sys.argv) > 1 else 64
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with folders(mib) as (source, target):
        with open(os.path.join(source, "x.bin"), "wb") as f:
            f.write(os.urandom(XMODEM_MIB << 20))
        print(f"{mib} MiB of random data, best of {rounds}, over a socket pair")

        ours = measure([ZQXFER, "send", "-z", "big.bin"], ["rz", "-q"], source, target, 0, mib, rounds)
        theirs = measure(["sz", "-q", "big.bin"], ["rz", "-q"], source, target, 0, mib, rounds)
        report("send (CPU of the sender)", ours, theirs)

        ours = measure(["sz", "-q", "big.bin"], [ZQXFER, "receive", "-z", target], source, target, 1, mib, rounds)
        theirs = measure(["sz", "-q", "big.bin"], ["rz", "-q"], source, target, 1, mib, rounds)
        report("receive (CPU of the receiver)", ours, theirs)

        blocks = XMODEM_MIB * 1024
        print(f"1K-Xmodem, {XMODEM_MIB} MiB ({blocks} blocks)")
        for title, first, second in (
            ("zqxfer -> rx", [ZQXFER, "send", "-k", "x.bin"], ["rx", "-q", "-c", "x.out"]),
            ("sx -> zqxfer", ["sx", "-q", "-k", "x.bin"], [ZQXFER, "receive", "-k", os.path.join(target, "x.out")]),
            ("sx -> rx", ["sx", "-q", "-k", "x.bin"], ["rx", "-q", "-c", "x.out"]),
        ):
            speed, _ = measure(first, second, source, target, 0, XMODEM_MIB, rounds)
            print(f"  {title:14} {speed * 1024:9.0f} round trips/s")


if __name__ == "__main__":
    main()
