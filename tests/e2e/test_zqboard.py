"""zqboard runs a board of three nodes on loopback ports: every node answers callers, a node
killed is started again, a node the sysop stops stays stopped, SIGTERM ends them all; nodes that
would share a port are refused; the status, the console viewer in tmux and the backup work on
the running board."""
import os
import shutil
import re
import signal
import socket
import subprocess
import time
import unittest

import test_doors
from callers import SocketCaller, TelnetClient, free_port, identify
from zqtest import Board, program, wait_for

BASE_PORT = 24000 + (os.getpid() % 1500) * 4


def answers(port, timeout=60):
    """True once a connection to the port brings the node's telnet negotiation."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                s.settimeout(30)
                return s.recv(3).startswith(b"\xff")
        except OSError:
            time.sleep(0.2)
    return False


class BoardOfThree(unittest.TestCase):
    def setUp(self):
        self.board = Board({"board_name": "Three Nodes", "max_baud_rate": "9600", "level_calls_per_day[1]": "5"})
        with open(self.board.path("zqboard.conf"), "w") as f:
            f.write("# three nodes on loopback\n"
                    "config = ZQ-BBS.CFG\n"
                    "nodes = 3\n"
                    f"line = telnet:127.0.0.1:{BASE_PORT}+port\n")
        env = self.board.env()
        env.pop("ZQBBS_COM2", None)
        self.env = env
        self.log = open(self.board.path("board.log"), "w+b")
        self.zqboard = subprocess.Popen([program("zqboard")], cwd=self.board.dir, env=env,
                                        stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)

    def tearDown(self):
        if self.zqboard.poll() is None:
            self.zqboard.send_signal(signal.SIGTERM)
            self.zqboard.wait(timeout=60)
        self.log.close()
        subprocess.run(["tmux", "-L", self.tmux_socket(), "kill-server"], capture_output=True)
        self.board.cleanup()

    def tmux_socket(self):
        return "zqboard-" + os.path.basename(self.board.dir)

    def log_text(self):
        with open(self.board.path("board.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def pids(self, node):
        return [int(p) for p in re.findall(rf"node {node}: started \(pid (\d+),", self.log_text())]

    def status(self):
        done = subprocess.run([program("zqboard"), "status"], cwd=self.board.dir, env=self.env,
                              capture_output=True, text=True, timeout=30)
        return done.returncode, done.stdout

    def wait_all_waiting(self):
        return wait_for(lambda: self.status()[1].count("waiting") == 3, timeout=60)

    def test_nodes_answer_restart_and_stop(self):
        for port in (1, 2, 3):
            self.assertTrue(answers(BASE_PORT + port), f"node {port} does not answer")
        for node in (1, 2, 3):
            self.assertTrue(os.path.exists(self.board.path(f"NODE0{node}.CFG")))
        self.assertTrue(self.wait_all_waiting(), self.status()[1])
        code, table = self.status()
        self.assertEqual(code, 0)
        self.assertRegex(table, r"2\s+COM2\s+waiting\s+\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")

        # A node killed outright is started again within a few seconds.
        killed = self.pids(2)[-1]
        os.kill(killed, signal.SIGKILL)
        self.assertTrue(wait_for(lambda: len(self.pids(2)) == 2, timeout=5), self.log_text())
        self.assertIn("node 2: ended: killed by signal 9", self.log_text())
        self.assertTrue(answers(BASE_PORT + 2), "node 2 does not answer after its restart")

        # A node the sysop shuts down (exit 99) stays down; the others go on.
        os.kill(self.pids(3)[-1], signal.SIGTERM)
        self.assertTrue(wait_for(lambda: "node 3: stopped: exit 99" in self.log_text(), timeout=30), self.log_text())
        self.assertTrue(wait_for(lambda: "stopped" in self.status()[1], timeout=10))
        time.sleep(2)
        self.assertEqual(len(self.pids(3)), 1, "node 3 was started again")
        self.assertTrue(answers(BASE_PORT + 1))
        self.assertIsNone(self.zqboard.poll())

        # SIGTERM stops the rest, each with exit 99, and zqboard ends cleanly.
        self.zqboard.send_signal(signal.SIGTERM)
        self.assertEqual(self.zqboard.wait(timeout=60), 0)
        log = self.log_text()
        for node in (1, 2):
            self.assertIn(f"node {node}: stopped: exit 99", log)
        self.assertIn("every node has stopped", log)
        self.assertEqual(self.status()[0], 3, "status after the board stopped")

    def test_a_caller_is_seen_in_the_status_and_the_backup_parses(self):
        self.assertTrue(self.wait_all_waiting(), self.status()[1])
        port = BASE_PORT + 1
        for first in (True, False, False):
            caller = TelnetClient(port)
            identify(caller, "jane doe", "hidden", first=first)
            caller.answer("Which Bulletin", "")
            caller.answer("Depress [Enter]", "")
            caller.answer("Check for New Messages to You (Y/n)? ", "n")
            caller.expect("Command: ")
            self.assertTrue(wait_for(lambda: "JANE DOE" in self.status()[1], timeout=10), self.status()[1])
            self.assertRegex(self.status()[1], r"1\s+COM1\s+on line\s+\S+ \S+\s+JANE DOE")
            # A backup taken while the caller is on line.
            target = self.board.path(f"backup{int(first)}{time.monotonic_ns()}")
            done = subprocess.run([program("zqboard"), "backup", target], cwd=self.board.dir, env=self.env,
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(target, "drive_c", "ZQ-BBS", "USERS.BBS"), "rb") as f:
                users = f.read()
            self.assertEqual(len(users) % 256, 0)
            self.assertTrue(users.startswith(b"JANE DOE\0"))
            # The call statistics are written whole at the end of each call (before the first
            # one ends the file may still be empty).
            stats = os.path.getsize(os.path.join(target, "drive_c", "ZQ-BBS", "STATS.BBS"))
            self.assertEqual(stats, 0 if first else 3184)
            self.assertFalse(os.path.exists(os.path.join(target, "run")), "the run folder is not data")
            caller.answer("> ", "g")
            caller.answer("  ", "n")
            self.assertTrue(caller.until_closed(), "the node kept the line after the goodbye")
            caller.close()
            self.assertTrue(wait_for(lambda: "logged off JANE DOE" in self.log_text(), timeout=20))
            wait_for(lambda: self.status()[1].count("waiting") == 3, timeout=60)
        self.assertIn("node 1: logged on as JANE DOE", self.log_text())

    def test_the_console_shows_a_node_and_takes_its_keys(self):
        self.assertTrue(self.wait_all_waiting(), self.status()[1])
        tmux = ["tmux", "-L", self.tmux_socket()]
        subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-c", self.board.dir,
                               f"env TERM=xterm-256color {program('zqboard')} console 2"], check=True, env=self.env)

        def pane():
            return subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout

        self.assertTrue(wait_for(lambda: "Waiting for Call" in pane(), timeout=20), pane())
        # ALT-X asks whether to shut down; N says no and the node goes on waiting.
        subprocess.run(tmux + ["send-keys", "M-x"], check=True)
        self.assertTrue(wait_for(lambda: "Are You Sure (y/N)?" in pane(), timeout=10), pane())
        subprocess.run(tmux + ["send-keys", "n"], check=True)
        time.sleep(1)
        self.assertEqual(len(self.pids(2)), 1)
        self.assertTrue(wait_for(lambda: "Are You Sure" not in pane(), timeout=10), pane())
        # F1 reaches the node too: its help for the sysop's keys appears on the console.
        before = pane()
        subprocess.run(tmux + ["send-keys", "F1"], check=True)
        self.assertTrue(wait_for(lambda: pane() != before, timeout=10), pane())
        # Ctrl-] leaves the viewer; the node runs on.
        subprocess.run(tmux + ["send-keys", "C-]"], check=True)
        self.assertTrue(wait_for(lambda: subprocess.run(tmux + ["has-session"], capture_output=True).returncode != 0,
                                 timeout=10))
        self.assertTrue(answers(BASE_PORT + 2))


class ExitModeDoorUnderZqboard(unittest.TestCase):
    """zqboard runs the exit-mode door a node ends for, on the port's terminal of the line daemon
    that holds the call, and starts the node again, which takes the call back."""

    def setUp(self):
        self.board = Board({**test_doors.CONFIG, "use_resident_driver": "N", "modem_port": "2"})
        shutil.copy(os.path.join(test_doors.HERE, "door_probe.py"), self.board.path("drive_c", "PROBE.BAT"))
        for name, text in (("HELLO.BAT", "Hello from the log-on door, %s"), ("BYE.BAT", "Bye from the log-off door, %s")):
            test_doors.script(self.board.path("drive_c", name), f"#!/bin/sh\nprintf '{text}\\r\\n' \"$8\"\n")
        with open(self.board.path("zqboard.conf"), "w") as f:
            f.write("config = ZQ-BBS.CFG\n[node 1]\nport = 2\n")
        self.port = free_port()
        socket_path = self.board.path("zqcomm.sock")
        env = self.board.env(ZQBBS_COM2=f"telnet:127.0.0.1:{self.port}", ZQBBS_ZQCOMM=socket_path,
                             ZQ_DOOR_FOLDER=self.board.path(*test_doors.BBS))
        self.env = env
        self.daemon = subprocess.Popen([program("zqcommd"), "--ports", "4"], cwd=self.board.dir, env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(wait_for(lambda: os.path.exists(socket_path), timeout=10))
        self.log = open(self.board.path("board.log"), "w+b")
        self.zqboard = subprocess.Popen([program("zqboard")], cwd=self.board.dir, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def tearDown(self):
        self.zqboard.send_signal(signal.SIGTERM)
        self.zqboard.wait(timeout=60)
        self.daemon.send_signal(signal.SIGTERM)
        self.daemon.wait(timeout=30)
        self.log.close()
        self.board.cleanup()

    def log_text(self):
        with open(self.board.path("board.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def test_the_door_runs_and_the_call_comes_back(self):
        self.assertTrue(wait_for(lambda: "node 1: waiting for calls" in self.log_text(), timeout=60), self.log_text())
        caller = SocketCaller(self.port, telnet=True)
        test_doors.log_on(caller)
        caller.send("O\r")
        caller.answer("Select Door to Open: ", "awy")
        caller.expect("EXIT DOOR, press a key\r\n", timeout=60)
        caller.send("k")
        caller.expect("KEY[k]\r\n")
        caller.expect("Enter Your Password: ", timeout=60)
        self.assertNotIn("First Name", caller.before)
        caller.send("hidden\r")
        caller.expect("Command: ")
        log = self.log_text()
        self.assertIn("node 1: ended: exit 147, for its exit-mode door", log)
        self.assertRegex(log, r"node 1: running door \S*PROBE\.BAT on \S*zqcomm\.sock\.COM2")
        self.assertIn("node 1: door ended: exit 0", log)
        caller.answer("> ", "g")
        caller.answer("  ", "n")
        caller.expect("Thanks for calling, JANE DOE")
        caller.close()


class ClashingNodes(unittest.TestCase):
    def test_two_nodes_on_one_port_are_refused(self):
        board = Board({})
        try:
            with open(board.path("zqboard.conf"), "w") as f:
                f.write("config = ZQ-BBS.CFG\n[node 1]\nline = telnet:127.0.0.1:2400\n"
                        "[node 2]\nline = telnet:0.0.0.0:2400\n")
            for command in (["check"], []):
                done = subprocess.run([program("zqboard")] + command, cwd=board.dir, capture_output=True,
                                      text=True, timeout=30)
                self.assertEqual(done.returncode, 2)
                self.assertIn("zqboard: nodes 1 and 2 share the line telnet:127.0.0.1:2400", done.stderr)
            self.assertFalse(os.path.exists(board.path("NODE01.CFG")), "nothing is started or written")
        finally:
            board.cleanup()


if __name__ == "__main__":
    unittest.main()
