"""The resident line daemon: it answers the presence query, four nodes take their lines through
it and answer callers, a caller's hang-up reaches the node, a second node is refused a port in
use, and a call outlives its node: while no node has the port the caller talks to the port's
terminal, and the next node takes the call up again."""
import os
import select
import signal
import socket
import subprocess
import time
import unittest

from zqtest import Board, program, screen_rows, wait_for

BASE_PORT = 25000 + (os.getpid() % 1500) * 4
GRAPHICS = b"Do You Want Graphics (y/N)? "


def receive_until(sock, text, timeout=30):
    seen = b""
    deadline = time.monotonic() + timeout
    while text not in seen and time.monotonic() < deadline:
        ready, _, _ = select.select([sock], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            break
        data = sock.recv(4096)
        if not data:
            break
        seen += data
    return seen


def connect(port, timeout=30):
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


class LineDaemon(unittest.TestCase):
    def setUp(self):
        self.board = Board({"max_baud_rate": "9600"})
        self.socket = self.board.path("zqcomm.sock")
        env = self.board.env()
        for n in range(1, 5):
            env[f"ZQBBS_COM{n}"] = f"telnet:127.0.0.1:{BASE_PORT + n}"
        env["ZQBBS_ZQCOMM"] = self.socket
        self.env = env
        self.daemon = subprocess.Popen([program("zqcommd"), "--ports", "4"], cwd=self.board.dir, env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.assertTrue(wait_for(lambda: os.path.exists(self.socket), timeout=10), "the daemon has no socket")
        self.nodes = {}

    def tearDown(self):
        for node in self.nodes.values():
            if node.poll() is None:
                node.send_signal(signal.SIGTERM)
                node.wait(timeout=30)
        self.daemon.send_signal(signal.SIGTERM)
        self.assertEqual(self.daemon.wait(timeout=30), 0)
        self.assertFalse(os.path.exists(self.socket), "the daemon leaves its socket behind")
        self.board.cleanup()

    def start_node(self, number, name=None, node_number=None):
        config = name or f"NODE{number}.CFG"
        self.board.write_config({"max_baud_rate": "9600", "use_resident_driver": "N", "modem_port": str(number),
                                 "node_number": str(node_number or number)}, name=config)
        screen = self.board.path(f"screen{number}")
        with open(self.board.path(f"events{number}"), "ab") as events:
            node = subprocess.Popen([program("zq-bbs"), config], cwd=self.board.dir,
                                    env=dict(self.env, ZQBBS_SCREEN=screen), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=events)
        return node, screen

    def events(self, number):
        with open(self.board.path(f"events{number}"), "rb") as f:
            return f.read().decode("latin-1")

    def waiting(self, screen):
        return wait_for(lambda: (r := screen_rows(screen)) and any("Waiting for Call" in row for row in r), timeout=60)

    def test_presence_and_four_nodes_through_one_daemon(self):
        with socket.socket(socket.AF_UNIX) as probe:
            probe.connect(self.socket)
            probe.sendall(b"\xfd\x00")
            self.assertEqual(receive_until(probe, b"Z", timeout=5), b"4Z")
        screens = {}
        for n in range(1, 5):
            self.nodes[n], screens[n] = self.start_node(n)
        for n in range(1, 5):
            self.assertTrue(self.waiting(screens[n]), f"node {n} never waited for calls")
        for n in range(1, 5):
            with connect(BASE_PORT + n) as caller:
                self.assertIn(GRAPHICS, receive_until(caller, GRAPHICS), f"node {n} did not answer")
        # The port a node has is nobody else's: a node of this machine is stopped by the port's
        # slot before it asks, one of another machine is told by the daemon; a port it does not
        # serve is refused too.
        other, _ = self.start_node(2, name="OTHER.CFG", node_number=5)
        self.assertEqual(other.wait(timeout=30), 8)
        for request, answer in ((b"\xfa\x02", b"\xfa\x02"), (b"\xfa\x06", b"\xfa\x01")):
            with socket.socket(socket.AF_UNIX) as probe:
                probe.connect(self.socket)
                probe.sendall(request)
                self.assertEqual(receive_until(probe, answer, timeout=5), answer)

    def test_a_hang_up_reaches_the_node(self):
        self.nodes[3], screen = self.start_node(3)
        self.assertTrue(self.waiting(screen))
        caller = connect(BASE_PORT + 3)
        self.assertIn(GRAPHICS, receive_until(caller, GRAPHICS))
        self.assertTrue(wait_for(lambda: "caller connected" in self.events(3), timeout=10), self.events(3))
        caller.close()
        self.assertTrue(wait_for(lambda: self.events(3).count("waiting for calls") == 2, timeout=30), self.events(3))

    def test_the_call_outlives_its_node_on_the_ports_terminal(self):
        node, screen = self.start_node(2)
        self.nodes[2] = node
        self.assertTrue(self.waiting(screen))
        caller = connect(BASE_PORT + 2)
        self.assertIn(GRAPHICS, receive_until(caller, GRAPHICS))
        # The node is gone without a word (as a node is before an exit-mode door): the call stays.
        node.send_signal(signal.SIGKILL)
        node.wait(timeout=10)
        terminal = os.open(self.socket + ".COM2", os.O_RDWR | os.O_NOCTTY)
        try:
            os.write(terminal, b"Door here. Your move?\r\n")
            self.assertIn(b"Door here. Your move?", receive_until(caller, b"move?"))
            caller.sendall(b"e4\r")
            seen = b""
            deadline = time.monotonic() + 10
            while b"e4" not in seen and time.monotonic() < deadline:
                if select.select([terminal], [], [], 1)[0]:
                    seen += os.read(terminal, 100)
            self.assertIn(b"e4", seen)
        finally:
            os.close(terminal)
        # The next node takes the line with the call on it: it sees carrier at once, and the
        # caller is still connected to the same socket.
        self.nodes[2], screen = self.start_node(2)
        caller.settimeout(1)
        alive = wait_for(lambda: self.nodes[2].poll() is None and (screen_rows(screen) or None), timeout=30)
        self.assertTrue(alive)
        caller.close()


if __name__ == "__main__":
    unittest.main()
