#!/usr/bin/env python3
"""Echo latency of one typed character through telnet: starts zq-bbs with COM2 on a telnet line,
calls it as a telnet client on loopback, and at the first prompt that echoes keys ("Do You Want
Graphics (y/N)? ") types a letter and a backspace SAMPLES times (default 500), timing each letter
from the send until its echo arrives.

    bench/telnet_echo.py [SAMPLES]      (after scripts/build release)

When the node does not answer the call within 30 s, bench_telnet_echo (the same round trip
through the telnet line, the built-in modem and the com_* operations, without the rest of the
node) is run instead.
"""
import os
import shutil
import select
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
bin_dir = os.path.abspath(os.environ.get("ZQ_BIN_DIR", os.path.join(here, "..", "build", "bin")))
samples = int(sys.argv[1]) if len(sys.argv) > 1 else 500
PROMPT = b"Do You Want Graphics (y/N)? "
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
WANTED = {0, 1, 3}  # BINARY, ECHO, SGA


class TelnetClient:
    """Just enough of a telnet client: agrees to BINARY, SGA and the server's ECHO, refuses the rest."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.setblocking(False)
        self.pending = b""
        self.text = bytearray()

    def send(self, data):
        self.sock.sendall(data)

    def _feed(self, data):
        data = self.pending + data
        self.pending = b""
        i = 0
        while i < len(data):
            b = data[i]
            if b != IAC:
                self.text.append(b)
                i += 1
                continue
            if i + 1 >= len(data):
                self.pending = data[i:]
                break
            command = data[i + 1]
            if command == IAC:
                self.text.append(IAC)
                i += 2
            elif command in (DO, DONT, WILL, WONT):
                if i + 2 >= len(data):
                    self.pending = data[i:]
                    break
                option = data[i + 2]
                if command == DO:
                    self.send(bytes([IAC, WILL if option in WANTED and option != 1 else WONT, option]))
                elif command == WILL:
                    self.send(bytes([IAC, DO if option in WANTED else DONT, option]))
                i += 3
            elif command == SB:
                end = data.find(bytes([IAC, SE]), i)
                if end < 0:
                    self.pending = data[i:]
                    break
                i = end + 2
            else:
                i += 2

    def wait_for(self, wanted, timeout):
        """Reads until `wanted` is in the text; returns the time it arrived, or None."""
        deadline = time.perf_counter() + timeout
        while True:
            at = self.text.find(wanted)
            if at >= 0:
                del self.text[:at + len(wanted)]
                return time.perf_counter()
            left = deadline - time.perf_counter()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.sock], [], [], left)
            if ready:
                data = self.sock.recv(4096)
                if not data:
                    return None
                self._feed(data)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port, deadline):
    while time.time() < deadline:
        try:
            return TelnetClient(port)
        except OSError:
            time.sleep(0.1)
    return None


def fallback(reason):
    print(f"{reason}; measuring through the line and the modem alone (bench_telnet_echo):")
    program = os.path.join(bin_dir, "bench_telnet_echo")
    if not os.path.exists(program):
        sys.exit(f"{program} not built")
    subprocess.run([program], check=False)


def report(times):
    times = sorted(t * 1e6 for t in times)
    def at(q):
        return times[min(len(times) - 1, int(q * len(times)))]
    print(f"echo of one typed character through telnet, {len(times)} samples (microseconds):")
    print(f"  min {times[0]:.0f}  median {statistics.median(times):.0f}  p90 {at(0.9):.0f}  "
          f"p99 {at(0.99):.0f}  max {times[-1]:.0f}")


board = tempfile.mkdtemp(prefix="zqbbs-echo-")
subprocess.run([os.path.join(bin_dir, "zqcfg"), os.path.join(board, "ZQ-BBS.CFG"), "36=2"], check=True,
               stdout=subprocess.DEVNULL)
port = free_port()
env = dict(os.environ, ZQBBS_SHM=f"/zqbbs-echo-{os.getpid()}", ZQBBS_COM2=f"telnet:127.0.0.1:{port}")
node = subprocess.Popen([os.path.join(bin_dir, "zq-bbs"), "ZQ-BBS.CFG"], cwd=board, env=env,
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    client = connect(port, time.time() + 10)
    if client is None:
        fallback("zq-bbs is not listening")
    elif client.wait_for(PROMPT, 30) is None:
        fallback("zq-bbs did not answer the call with its graphics question within 30 s")
    else:
        times = []
        for n in range(samples):
            key = b"yn"[n % 2:n % 2 + 1]
            sent = time.perf_counter()
            client.send(key)
            echoed = client.wait_for(key, 5)
            if echoed is None:
                sys.exit(f"no echo after {n} samples")
            times.append(echoed - sent)
            client.send(b"\x08")
            if client.wait_for(b"\x08 \x08", 5) is None:
                sys.exit(f"backspace not echoed after {n} samples")
        report(times)
finally:
    node.send_signal(signal.SIGTERM)
    try:
        node.wait(timeout=10)
    except subprocess.TimeoutExpired:
        node.kill()
        node.wait()
    shutil.rmtree(board, ignore_errors=True)
