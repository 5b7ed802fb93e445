"""What a sysop installs: every manual page renders, the service units pass systemd's check, a
node started per call by socket activation serves the caller, and zqcfg lists every line."""
import glob
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from zqtest import Board, program

SOURCE = os.environ.get("ZQ_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PORT = 21000 + os.getpid() % 2000


class InstalledPieces(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zqbbs-service-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_every_program_has_a_manual_page_that_renders(self):
        pages = sorted(glob.glob(os.path.join(SOURCE, "man", "*.1")))
        names = {os.path.basename(p)[:-2] for p in pages}
        programs = {"zq-bbs", "zqbsetup", "usermig", "zqboard", "zqcfg", "zqxfer", "zqrepack", "fileindx", "move",
                    "zqcommd"}
        self.assertLessEqual(programs, names)
        for page in pages:
            done = subprocess.run(["man", "-l", "--warnings", page], capture_output=True, text=True,
                                  env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
            self.assertEqual(done.returncode, 0, page + done.stderr)
            self.assertEqual(done.stderr, "", page)
            text = re.sub(".\b", "", done.stdout)   # overstrikes of bold and underline
            self.assertIn("NAME", text)
            self.assertIn("SYNOPSIS", text)

    def test_the_service_units_pass_the_check(self):
        units = os.path.join(self.dir, "units")
        manpath = os.path.join(self.dir, "man", "man1")
        os.makedirs(units)
        os.makedirs(manpath)
        for page in glob.glob(os.path.join(SOURCE, "man", "*.1")):
            shutil.copy(page, manpath)
        for template in glob.glob(os.path.join(SOURCE, "dist", "systemd", "*.in")):
            with open(template) as f:
                text = f.read().replace("@ZQBBS_BINDIR@", os.path.abspath(os.environ.get("ZQ_BIN_DIR", "build/bin")))
            with open(os.path.join(units, os.path.basename(template)[:-3]), "w") as f:
                f.write(text.replace("@ZQBBS_BOARD_DIR@", self.dir))
        instances = ["zqboard.service", "zqbbs-node@01.service", "zqbbs-call.socket", "zqbbs-call@1.service"]
        done = subprocess.run(["systemd-analyze", "verify"] + instances, cwd=units, capture_output=True, text=True,
                              env=dict(os.environ, MANPATH=os.path.join(self.dir, "man")))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stderr.strip(), "")

    def test_zqcfg_lists_every_line_by_name(self):
        done = subprocess.run([program("zqcfg"), "--list"], capture_output=True, text=True, check=True)
        rows = [line.split("\t") for line in done.stdout.splitlines()]
        self.assertEqual([int(r[0]) for r in rows], list(range(1, 1124)))
        by_name = {r[1]: r for r in rows}
        self.assertEqual(by_name["modem_port"][2:], ["A", "2", "Modem Port Number:"])
        self.assertEqual(by_name["section_name[3]"][0],
                         subprocess.run([program("zqcfg"), "--line", "section_name[3]"], capture_output=True,
                                        text=True, check=True).stdout.strip())


class NodePerCall(unittest.TestCase):
    """The socket unit's way of running a node: the connection is descriptor 3 of a node that a
    socket activator starts for the call."""

    def test_a_node_started_for_the_call_answers_it(self):
        board = Board({"front_end_mode": "Y", "modem_port": "1", "max_baud_rate": "9600"}, write_config=False)
        board.write_config({"front_end_mode": "Y", "modem_port": "1", "max_baud_rate": "9600"}, name="FRONTEND.CFG")
        env = board.env()
        activator = subprocess.Popen(["systemd-socket-activate", "-l", f"127.0.0.1:{PORT}", "--accept",
                                      "-E", "ZQBBS_COM1=fd:3", "-E", "ZQBBS_SHM",
                                      program("zq-bbs"), "FRONTEND.CFG", "38400"],
                                     cwd=board.dir, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + 30
            seen = b""
            caller = None
            while caller is None and time.monotonic() < deadline:
                try:
                    caller = socket.create_connection(("127.0.0.1", PORT), timeout=5)
                except OSError:
                    time.sleep(0.1)
            self.assertIsNotNone(caller, "the activator never listened")
            caller.settimeout(30)
            while b"Do You Want Graphics (y/N)? " not in seen:
                data = caller.recv(4096)
                if not data:
                    break
                seen += data
            self.assertIn(b"Do You Want Graphics (y/N)? ", seen)
            caller.close()
        finally:
            activator.terminate()
            activator.wait(timeout=30)
            board.cleanup()


if __name__ == "__main__":
    unittest.main()
