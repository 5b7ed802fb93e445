"""Shared helpers for the end-to-end tests: lay out a board in a temporary folder and run the
real programs on it."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

BIN = os.environ.get("ZQ_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))


def program(name):
    return os.path.join(BIN, name)


def config_lines(settings):
    """The settings keyed by line number instead of by field name (board_name, section_name[3])."""
    names = [str(name) for name in settings]
    found = subprocess.run([program("zqcfg"), "--line"] + names, check=True, capture_output=True, text=True)
    return {int(line): value for line, value in zip(found.stdout.split(), settings.values())}


class Board:
    """A board in a temporary folder: ZQ-BBS.CFG written from the defaults with chosen lines
    replaced (keyed by field name, as zqcfg takes them), and the drive folders the default paths
    name."""

    def __init__(self, lines=None, write_config=True):
        self.dir = tempfile.mkdtemp(prefix="zqbbs-e2e-")
        for folder in ("drive_c/ZQ-BBS/MSGS", "drive_c/ZQ-BBS/TEXT", "drive_c/ZQ-BBS/HELP",
                       "drive_c/FILES", "drive_d/FILES/UPLOADS"):
            os.makedirs(os.path.join(self.dir, folder), exist_ok=True)
        if write_config:
            self.write_config(lines or {})

    def write_config(self, lines, name="ZQ-BBS.CFG"):
        settings = [f"{number}={value}" for number, value in lines.items()]
        subprocess.run([program("zqcfg"), os.path.join(self.dir, name)] + settings, check=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def env(self, **extra):
        env = dict(os.environ)
        env.pop("ZQBBS_SCREEN", None)
        env["ZQBBS_COM2"] = "none"
        env["ZQBBS_SHM"] = "/zqbbs-test-" + os.path.basename(self.dir)
        env.update(extra)
        return env

    def run(self, args=(), timeout=30, **env):
        return subprocess.run([program("zq-bbs")] + list(args), cwd=self.dir, env=self.env(**env),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)

    def start(self, args=(), **env):
        return subprocess.Popen([program("zq-bbs")] + list(args), cwd=self.dir, env=self.env(**env),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def start_at_banner(self, args=(), **env):
        """Starts a node and holds it just after its load banner: the node's presence query for
        the resident driver waits on a socket of ours. Closing the returned connection lets it go
        on (the driver counts as absent)."""
        path = self.path("zqcomm.sock")
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        server.listen(1)
        server.settimeout(30)
        node = self.start(args, ZQBBS_ZQCOMM=path, **env)
        try:
            connection, _ = server.accept()
        finally:
            server.close()
        connection.settimeout(30)
        connection.recv(2)
        return node, connection

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def screen_rows(path):
    """The 25 rows of a ZQBBS_SCREEN file as text (characters only)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    if len(data) != 4000:
        return None
    return ["".join(chr(data[(r * 80 + c) * 2]) for c in range(80)) for r in range(25)]


def screen_attribute(path, row, column):
    with open(path, "rb") as f:
        data = f.read()
    return data[(row * 80 + column) * 2 + 1]


def wait_for(predicate, timeout=10.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def stop(process, sig=signal.SIGTERM, timeout=10):
    process.send_signal(sig)
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out.decode("latin-1"), err.decode("latin-1")
