"""The callers of the end-to-end tests and the dialogues every call starts and ends with.

SocketCaller is a caller on a TCP connection (or on a socket handed over, a front end's end of a
socket pair); on a telnet line it speaks telnet as a client does. TelnetClient is a caller through
the system's telnet program. Both answer expect(*texts), send(text), answer(prompt, text),
until_closed() and close(), so the dialogues below run over either."""
import array
import fcntl
import os
import select
import socket
import subprocess
import sys
import termios
import time

import pexpect

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3

GRAPHICS = "Do You Want Graphics (y/N)? "
FIRST_NAME = "What is your First Name? "
ENTER_PROMPT = "Depress [Enter]"
MAIL_CHECK = "Check for New Messages to You (Y/n)? "


def _unread(fd):
    """Bytes written into a pipe that its reader has not taken yet."""
    count = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, count)
    return count[0]


def free_port():
    """A loopback port that nothing listens on now (the node binds it a moment later)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class TelnetDecoder:
    """Takes the telnet commands out of what a node sends, a command split over two reads
    included, and answers the node's option offers: the options in `will` we agree to perform
    (DO answered WILL), those in `do` we want the node to perform (WILL answered DO); every other
    offer is refused."""

    def __init__(self, reply, will=(), do=()):
        self.reply, self.will, self.do = reply, will, do
        self.state = "data"
        self.verb = None

    def decode(self, data):
        out = bytearray()
        i = 0
        while i < len(data):
            if self.state == "data":
                at = data.find(IAC, i)
                if at < 0:
                    out += data[i:]
                    break
                out += data[i:at]
                self.state, i = "command", at + 1
                continue
            byte = data[i]
            i += 1
            if self.state == "command":
                if byte == IAC:
                    out.append(IAC)
                    self.state = "data"
                elif byte in (WILL, WONT, DO, DONT):
                    self.state, self.verb = "option", byte
                else:
                    self.state = "sub" if byte == SB else "data"
            elif self.state == "option":
                if self.verb == DO:
                    self.reply(bytes([IAC, WILL if byte in self.will else WONT, byte]))
                elif self.verb == WILL:
                    self.reply(bytes([IAC, DO if byte in self.do else DONT, byte]))
                self.state = "data"
            elif self.state == "sub":
                self.state = "sub-iac" if byte == IAC else "sub"
            else:   # "sub-iac"
                self.state = "data" if byte == SE else "sub"
        return bytes(out)


class SocketCaller:
    """received keeps everything the node sent (telnet commands taken out); expect reads on up to
    the first of the texts awaited, leaving what came before it in before and what came after it
    in seen."""

    def __init__(self, port_or_socket, telnet=False, host="127.0.0.1"):
        if isinstance(port_or_socket, socket.socket):
            self.socket = port_or_socket
        else:
            self.socket = socket.create_connection((host, port_or_socket), timeout=30)
        # A client takes binary and character-at-a-time both ways and lets the node echo.
        self.telnet = TelnetDecoder(self.socket.sendall, will=(BINARY, SGA), do=(BINARY, SGA, ECHO)) if telnet else None
        self.received = b""
        self.seen = b""
        self.before = ""
        self.closed = False

    def fileno(self):
        return self.socket.fileno()

    def send_bytes(self, data):
        if self.telnet:
            data = data.replace(bytes([IAC]), bytes([IAC, IAC]))
        self.socket.sendall(data)

    def send(self, text):
        self.send_bytes(text.encode("latin-1"))

    def answer(self, prompt, text):
        self.expect(prompt)
        self.send(text + "\r")

    def take(self, data):
        """What the node sent, as the caller's text."""
        return self.telnet.decode(data) if self.telnet else data

    def receive(self, deadline):
        """Takes what arrives before the deadline; False on a time-out or once the node hung up."""
        left = deadline - time.monotonic()
        if self.closed or left <= 0:
            return False
        ready, _, _ = select.select([self.socket], [], [], left)
        if not ready:
            return False
        try:
            data = self.socket.recv(65536)
        except ConnectionResetError:
            data = b""
        if not data:
            self.closed = True
            return False
        data = self.take(data)
        self.received += data
        self.seen += data
        return True

    def wait_for_text(self, *texts, timeout=30):
        """Reads until one of texts has arrived, leaving it unread; the index of the first."""
        wanted = [text.encode("latin-1") for text in texts]
        deadline = time.monotonic() + timeout
        while True:
            found = [(self.seen.find(text), index) for index, text in enumerate(wanted) if text in self.seen]
            if found:
                return min(found)[1]
            if not self.receive(deadline):
                raise AssertionError(f"{'hang-up' if self.closed else 'time-out'} waiting for {texts!r}; "
                                     f"last text {self.seen[-300:]!r}")

    def expect(self, *texts, timeout=30):
        """Waits for the first of texts to arrive and reads past it; its index."""
        index = self.wait_for_text(*texts, timeout=timeout)
        text = texts[index].encode("latin-1")
        at = self.seen.find(text)
        self.before = self.seen[:at].decode("latin-1")
        self.seen = self.seen[at + len(text):]
        return index

    def text_after(self, text, length, timeout=30):
        """The `length` characters the node sends after `text`."""
        self.expect(text, timeout=timeout)
        deadline = time.monotonic() + timeout
        while len(self.seen) < length:
            if not self.receive(deadline):
                raise AssertionError(f"the line ended after {text!r}")
        return self.seen[:length].decode("latin-1")

    def read_to_end(self, timeout=15):
        """Everything the node sent, once it has hung up; None while it keeps the line."""
        deadline = time.monotonic() + timeout
        while self.receive(deadline):
            pass
        return self.received if self.closed else None

    def until_closed(self, timeout=30):
        return self.read_to_end(timeout) is not None

    def close(self):
        self.socket.close()

    def run_peer(self, argv, cwd, timeout=120):
        """Runs a transfer program with the connection's data on its standard input and output
        until it ends, the way a terminal program runs its transfer tools; returns its exit
        status and what it wrote on standard error.

        What the program never read (the board's next screen, sent while the program was still
        finishing) goes back to the caller's screen: new data is handed over only once the
        program has taken everything before it, so what is left in the pipe when it ends is
        known exactly."""
        peer = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        peer_in, peer_out, peer_err = peer.stdin.fileno(), peer.stdout.fileno(), peer.stderr.fileno()
        for fd in (peer_in, peer_out, peer_err):
            os.set_blocking(fd, False)
        to_peer = self.seen
        self.seen = b""
        handed = b""        # the last bytes written to the program's input
        errors = b""
        deadline = time.monotonic() + timeout
        while peer.poll() is None and time.monotonic() < deadline:
            if to_peer and _unread(peer_in) == 0:
                try:
                    sent = os.write(peer_in, to_peer)
                    handed, to_peer = to_peer[:sent], to_peer[sent:]
                except (BrokenPipeError, BlockingIOError):
                    pass
            # While the program has not taken the last bytes, look again soon.
            ready, _, _ = select.select([self.socket, peer_out, peer_err], [], [], 0.005 if to_peer else 0.2)
            if self.socket in ready:
                data = self.socket.recv(65536)
                if not data:
                    break
                to_peer += self.take(data)
            if peer_out in ready:
                data = os.read(peer_out, 65536)
                if data:
                    self.send_bytes(data)
            if peer_err in ready:
                errors += os.read(peer_err, 65536) or b""
        if peer.poll() is None:
            peer.kill()
        peer.wait()
        unread = _unread(peer_in)
        self.seen = (handed[len(handed) - unread:] if unread else b"") + to_peer
        try:
            while data := os.read(peer_out, 65536):
                self.send_bytes(data)
        except (BlockingIOError, OSError):
            pass
        try:
            errors += os.read(peer_err, 65536) or b""
        except (BlockingIOError, OSError):
            pass
        for pipe in (peer.stdin, peer.stdout, peer.stderr):
            try:
                pipe.close()
            except OSError:
                pass
        return peer.returncode, errors.decode("latin-1")


class TelnetClient:
    """A caller through the system's telnet program."""

    def __init__(self, port):
        self.child = pexpect.spawn(f"telnet 127.0.0.1 {port}", encoding="latin-1", timeout=30)
        if os.environ.get("ZQ_E2E_VERBOSE"):
            self.child.logfile_read = sys.stdout

    @property
    def before(self):
        return self.child.before

    def expect(self, *texts, timeout=30):
        """Waits for the first of texts to arrive; its index."""
        return self.child.expect_exact(list(texts), timeout=timeout)

    def send(self, text):
        self.child.send(text)

    def answer(self, prompt, text):
        self.expect(prompt)
        self.send(text + "\r")

    def until_closed(self, timeout=30):
        return self.child.expect([pexpect.EOF, pexpect.TIMEOUT], timeout=timeout) == 0

    def close(self):
        self.child.close(force=True)


def registration(name, password):
    """A new caller's answers, prompt by prompt, from the check of the name to the conferences."""
    return [
        (f"{name.upper()} - Is This Correct (y/N)?", "y"),
        ("Do You Want to Register (Y/n)? ", ""),
        ("(MM/DD/YY): ", "03/04/71"),
        ("(MM/DD/YY): ", "03/04/71"),
        ("Street Address (to 29 Chars): ", "5 elm st"),
        ("City (to 19 Chars):", "austin"),
        ("State (2 Chars):", "tx"),
        ("Zip Code (to 10 Chars):", "78701"),
        ("Country (to 19 Chars):", "usa"),
        ("to 14 Chars): ", "(512) 555-1234"),
        ("Are you a Sysop (y/n)? ", "n"),
        ("to 14 Chars): ", "(512) 555-4321"),
        ("Is the information Entered Correct (y/N)? ", "y"),
        ("Enter New Password (4 to 13 Chars): ", password),
        ("Enter it Again to be Sure: ", password),
        ("([Enter] to Quit): ", "1"),
        ("([Enter] to Quit): ", ""),
    ]


def identify(caller, name, password, graphics="n", first=False):
    """The first questions of a call, in order: graphics and name, then the registration on a
    caller's first call or the password on a later one."""
    caller.answer(GRAPHICS, graphics)
    caller.answer(FIRST_NAME, name)
    if first:
        for prompt, text in registration(name, password):
            caller.answer(prompt, text)
    else:
        caller.answer("Enter Your Password: ", password)


def log_on(caller, name, password, graphics="n", check_mail="n"):
    """Logs on or registers, whichever the board asks for, past the bulletins and the news to the
    mail check; answering it "n" goes on to the main menu's prompt."""
    caller.answer(GRAPHICS, graphics)
    caller.answer(FIRST_NAME, name)
    answers = {prompt: text for prompt, text in registration(name, password)}
    answers["Enter Your Password: "] = password
    prompts = list(answers)
    while (index := caller.expect(*prompts, "Which Bulletin")) < len(prompts):
        caller.send(answers[prompts[index]] + "\r")
    caller.send("\r")
    caller.answer(ENTER_PROMPT, "")
    caller.answer(MAIL_CHECK, check_mail)
    if check_mail == "n":
        caller.expect("Command: ")


def log_off(caller, prompted=False):
    """Goodbye from the main menu (its prompt already read when prompted), no comment left; True
    once the node hung up."""
    if prompted:
        caller.send("g\r")
    else:
        caller.answer("> ", "g")
    caller.answer("  ", "n")
    caller.expect("Thanks for calling")
    return caller.until_closed()
