"""A caller over a real telnet connection: the telnet options answered as a client answers them
(BINARY and SGA both ways, the board's ECHO), IAC doubled and undone, and a bridge that hands the
data of the connection to a transfer program (rz, sz, ...) run on pipes, the way a terminal
program runs its transfer tools."""
import os
import select
import socket
import subprocess
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


def free_port():
    """A loopback port that nothing listens on now (the node binds it a moment later)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class TelnetCaller:
    def __init__(self, port, host="127.0.0.1"):
        self.sock = socket.create_connection((host, port), timeout=30)
        self.seen = b""
        self._command = b""   # an unfinished telnet command from the last read

    def _decode(self, data):
        """The data bytes of what arrived; telnet commands are answered and removed."""
        data = self._command + data
        self._command = b""
        out = bytearray()
        i = 0
        while i < len(data):
            byte = data[i]
            if byte != IAC:
                out.append(byte)
                i += 1
                continue
            if i + 1 >= len(data):
                self._command = data[i:]
                break
            verb = data[i + 1]
            if verb == IAC:
                out.append(IAC)
                i += 2
            elif verb in (DO, DONT, WILL, WONT):
                if i + 2 >= len(data):
                    self._command = data[i:]
                    break
                option = data[i + 2]
                if verb == DO:
                    reply = WILL if option in (BINARY, SGA) else WONT
                elif verb == WILL:
                    reply = DO if option in (BINARY, SGA, ECHO) else DONT
                else:
                    reply = None
                if reply is not None:
                    self.sock.sendall(bytes([IAC, reply, option]))
                i += 3
            elif verb == SB:
                end = data.find(bytes([IAC, SE]), i)
                if end < 0:
                    self._command = data[i:]
                    break
                i = end + 2
            else:
                i += 2
        return bytes(out)

    def receive(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return None
        data = self.sock.recv(65536)
        if not data:
            raise AssertionError(f"hang-up; last text {self.seen[-300:]!r}")
        return self._decode(data)

    def expect(self, *texts, timeout=30):
        wanted = [t.encode("latin-1") for t in texts]
        deadline = time.monotonic() + timeout
        while True:
            found = [(self.seen.find(w), i, w) for i, w in enumerate(wanted) if w in self.seen]
            if found:
                at, index, text = min(found)
                self.before = self.seen[:at].decode("latin-1")
                self.seen = self.seen[at + len(text):]
                return index
            left = deadline - time.monotonic()
            data = self.receive(max(0.0, left)) if left > 0 else None
            if data is None:
                raise AssertionError(f"time-out waiting for {texts!r}; last text {self.seen[-300:]!r}")
            self.seen += data

    def send_bytes(self, data):
        self.sock.sendall(data.replace(bytes([IAC]), bytes([IAC, IAC])))

    def send(self, text):
        self.send_bytes(text.encode("latin-1"))

    def answer(self, prompt, text):
        self.expect(prompt)
        self.send(text + "\r")

    def until_closed(self, timeout=30):
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                if self.receive(deadline - time.monotonic()) is None:
                    return False
        except AssertionError:
            return True
        return False

    def close(self):
        self.sock.close()

    def run_peer(self, argv, cwd, timeout=120):
        """Runs a transfer program with the connection's data on its standard input and output
        until it ends; returns its exit status and what it wrote on standard error."""
        peer = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        os.set_blocking(peer.stdout.fileno(), False)
        os.set_blocking(peer.stderr.fileno(), False)
        to_peer = self.seen
        self.seen = b""
        errors = b""
        deadline = time.monotonic() + timeout
        peer_in = peer.stdin.fileno()
        os.set_blocking(peer_in, False)
        while peer.poll() is None and time.monotonic() < deadline:
            readers = [self.sock, peer.stdout.fileno(), peer.stderr.fileno()]
            writers = [peer_in] if to_peer else []
            ready, writable, _ = select.select(readers, writers, [], 0.2)
            if peer_in in writable and to_peer:
                try:
                    sent = os.write(peer_in, to_peer)
                    to_peer = to_peer[sent:]
                except (BrokenPipeError, BlockingIOError):
                    pass
            if self.sock in ready:
                data = self.sock.recv(65536)
                if not data:
                    break
                to_peer += self._decode(data)
            if peer.stdout.fileno() in ready:
                data = os.read(peer.stdout.fileno(), 65536)
                if data:
                    self.send_bytes(data)
            if peer.stderr.fileno() in ready:
                errors += os.read(peer.stderr.fileno(), 65536) or b""
        if peer.poll() is None:
            peer.kill()
        peer.wait()
        try:
            while data := os.read(peer.stdout.fileno(), 65536):
                self.send_bytes(data)
        except (BlockingIOError, OSError):
            pass
        for pipe in (peer.stdin, peer.stdout, peer.stderr):
            try:
                pipe.close()
            except OSError:
                pass
        return peer.returncode, errors.decode("latin-1")
