"""Whole sessions behind a front end: the node gets the caller's line as an inherited socket and the
connect rate on its command line, serves one call and exits, and the front end starts it again for
the next caller. Many nodes share one board; the sysop's keys come from a pipe on stdin."""
import os
import random
import socket
import struct
import subprocess
import threading
import time
import unittest

from callers import ENTER_PROMPT, SocketCaller, log_on
from zqtest import Board, program, screen_rows, wait_for

USER_SIZE = 256
LOG_SIZE = 120
# Behind a front end that owns the modem: no modem commands, and callers may call often.
FRONT_END = {"board_name": "Test Board", "max_baud_rate": "9600", "front_end_mode": "Y",
             "modem_on_hook_string": "NONE", "modem_off_hook_string": "NONE", "modem_init_string": "NONE",
             "level_calls_per_day[1]": "99"}


def field(record, start, width):
    return record[start:start + width].split(b"\0")[0].decode("latin-1")


class FrontEnd:
    """Starts one node for one call, as a sysop's front end does once it has answered."""

    def __init__(self, board, config, port, keys=False, **env):
        self.board, self.config, self.port, self.keys, self.env = board, config, port, keys, env

    def call(self):
        ours, theirs = socket.socketpair()
        env = self.board.env(**{f"ZQBBS_COM{self.port}": f"fd:{theirs.fileno()}"}, **self.env)
        node = subprocess.Popen([program("zq-bbs"), self.config, "9600"], cwd=self.board.dir, env=env,
                                stdin=subprocess.PIPE if self.keys else subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, pass_fds=[theirs.fileno()])
        theirs.close()
        return node, SocketCaller(ours)


def finish(node, timeout=30):
    out, err = node.communicate(timeout=timeout)
    return node.returncode, out.decode("latin-1")


def user_records(board):
    with open(board.path("drive_c", "ZQ-BBS", "USERS.BBS"), "rb") as f:
        data = f.read()
    return data, [data[i:i + USER_SIZE] for i in range(0, len(data), USER_SIZE)]


def log_records(board):
    with open(board.path("drive_c", "ZQ-BBS", "ZQ-BBS.LOG"), "rb") as f:
        data = f.read()
    return data, [data[i:i + LOG_SIZE] for i in range(0, len(data), LOG_SIZE)]


class ManyNodes(unittest.TestCase):
    NODES = 8
    CALLS = 50
    FIRST = ["ANNA", "BERT", "CARL", "DORA", "EMIL", "FAYE", "GUS", "HEIDI"]
    LAST = ["MILLER", "NASH", "OWENS"]

    def setUp(self):
        # Each node its own port and node number; the board's files are shared.
        self.board = Board(write_config=False)
        for node in range(1, self.NODES + 1):
            self.board.write_config({**FRONT_END, "modem_port": str(node), "node_number": str(node)},
                                    f"NODE{node}.CFG")

    def tearDown(self):
        self.board.cleanup()

    def test_nodes_share_the_user_file_and_log(self):
        callers = [f"{first} {last}" for first in self.FIRST for last in self.LAST]
        chooser = random.Random(5)
        # The first calls register four callers on two nodes at once; then everyone calls at least
        # once and the rest call again, on any node.
        rest = callers[self.NODES // 2:]
        rest += [chooser.choice(callers) for _ in range(self.NODES * (self.CALLS - 1) - len(rest))]
        chooser.shuffle(rest)
        calls = {n: [callers[n // 2]] + rest[n * (self.CALLS - 1):(n + 1) * (self.CALLS - 1)]
                 for n in range(self.NODES)}
        schedule = [name for n in calls for name in calls[n]]
        failures = []

        def run_node(number):
            front_end = FrontEnd(self.board, f"NODE{number + 1}.CFG", number + 1)
            for index, name in enumerate(calls[number]):
                node, line = front_end.call()
                try:
                    log_on(line, name, name.split()[0].lower() + "pw")
                    # Some callers say goodbye, the others just hang up at the menu.
                    if index % 4 == 0:
                        line.answer("> ", "g")
                        line.answer("  ", "n")
                        line.expect(f"Thanks for calling, {name}")
                        if not line.until_closed():
                            raise AssertionError("the line stayed up after the goodbye")
                    else:
                        line.expect("> ")
                    line.close()
                    code, out = finish(node)
                    if code != 0 or "Normal Exit" not in out:
                        raise AssertionError(f"exit {code}: {out[-200:]!r}")
                except Exception as error:  # noqa: BLE001 - collected and reported below
                    line.close()
                    node.kill()
                    node.wait()
                    failures.append(f"node {number + 1}, call {index + 1} ({name}): {error}")
                    return

        threads = [threading.Thread(target=run_node, args=(n,)) for n in range(self.NODES)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])

        data, users = user_records(self.board)
        self.assertEqual(len(data), USER_SIZE * len(callers))
        for first in self.FIRST:
            self.assertNotIn(f"{first.lower()}pw".encode(), data.lower())
        self.assertEqual(sorted(field(r, 0, 29) for r in users), sorted(callers))
        for record in users:
            with self.subTest(name=field(record, 0, 29)):
                self.assertEqual(record[215], 2, "the password is kept hashed (19 MiB form)")
                self.assertEqual(record[29:43], bytes(14))
                self.assertEqual(record[71], 1)
                self.assertEqual(field(record, 130, 20), "AUSTIN")
                self.assertEqual(field(record, 184, 15), "(512) 555-4321")

        data, log = log_records(self.board)
        self.assertEqual(len(data), LOG_SIZE * len(schedule))
        logged = {}
        for record in log:
            logged[field(record, 0, 30)] = logged.get(field(record, 0, 30), 0) + 1
            self.assertRegex(field(record, 60, 30), r"^00:0[0-9]:[0-5][0-9]$")
            self.assertEqual(field(record, 90, 10), "9600")
            self.assertEqual(field(record, 100, 20), "AUSTIN")
        self.assertEqual(logged, {name: schedule.count(name) for name in callers})

        # Every call counted once in the shared statistics, at its rate.
        with open(self.board.path("drive_c", "ZQ-BBS", "STATS.BBS"), "rb") as f:
            stats = f.read()
        total, *_, at_9600 = struct.unpack_from("<6I", stats, 0)
        self.assertEqual((total, at_9600), (len(schedule), len(schedule)))


class MainMenu(unittest.TestCase):
    def setUp(self):
        # "V" is left out of the command list; level 9 gets an hour a day.
        self.board = Board({**FRONT_END, "modem_port": "1", "command_line_part2": "R,S,T,U,W,X,Y,Z,!,@,#,$,%,^",
                            "level_time_limit[9]": "60"})
        with open(self.board.path("drive_c", "ZQ-BBS", "TEXT", "BULL001"), "wb") as f:
            f.write(b"Bulletin One: the board rules\r\n")
        self.front_end = FrontEnd(self.board, "ZQ-BBS.CFG", 1)

    def tearDown(self):
        self.board.cleanup()

    def call(self, expert_prompt=False):
        node, line = self.front_end.call()
        log_on(line, "jane doe", "hidden")
        line.expect("(? for Menu)> " if expert_prompt else "\r\n> ")
        return node, line

    def goodbye(self, node, line):
        line.send("g\r")
        line.answer("  ", "n")
        line.expect("Thanks for calling, JANE DOE")
        line.until_closed()
        line.close()
        self.assertEqual(finish(node)[0], 0)

    def test_type_ahead_expert_mode_and_command_list(self):
        node, line = self.call()
        # The bulletin's number typed ahead with the command answers the bulletin question.
        line.send("b;1\r")
        line.expect("Bulletin One: the board rules")
        line.answer("Which Bulletin", "")
        line.answer("> ", "v")
        line.expect("Invalid Request")
        line.answer("> ", "x")
        line.expect("Expert Mode On")
        line.expect("(? for Menu)> ")
        self.goodbye(node, line)

        _, users = user_records(self.board)
        self.assertEqual(len(users), 1)
        self.assertEqual(users[0][43], 1, "expert mode is kept for the next call")
        self.assertEqual(users[0][71], 1)

        # The sysop raises the caller to level 9, where the command list does not bind.
        path = self.board.path("drive_c", "ZQ-BBS", "USERS.BBS")
        with open(path, "r+b") as f:
            f.seek(71)
            f.write(bytes([9]))
        node, line = self.call(expert_prompt=True)
        line.send("v\r")
        self.assertEqual(line.expect("ZQ-BBS Version: ", "Invalid Request"), 0)
        line.answer(ENTER_PROMPT, "")
        line.expect("(? for Menu)> ")
        self.goodbye(node, line)
        self.assertEqual(user_records(self.board)[1][0][71], 9)


class Console(unittest.TestCase):
    def setUp(self):
        self.board = Board({**FRONT_END, "modem_port": "3", "node_number": "3"})
        self.screen = self.board.path("screen.bin")
        self.front_end = FrontEnd(self.board, "ZQ-BBS.CFG", 3, keys=True, ZQBBS_SCREEN=self.screen)

    def tearDown(self):
        self.board.cleanup()

    def press(self, node, keys):
        node.stdin.write(keys)
        node.stdin.flush()

    def rows(self):
        return screen_rows(self.screen) or [""] * 25

    def status(self):
        rows = screen_rows(self.screen)
        return rows[19:25] if rows else None

    def remaining_seconds(self):
        text = self.rows()[23][55:63]
        if ":" not in text:
            return -1
        hours, minutes, seconds = (int(part) for part in text.split(":"))
        return hours * 3600 + minutes * 60 + seconds

    def test_status_area_time_key_and_exit(self):
        node, line = self.front_end.call()
        try:
            log_on(line, "jane doe", "hidden")
            line.expect("> ")
            shown = wait_for(lambda: (s := self.status()) and "JANE DOE" in s[1] and s)
            self.assertTrue(shown, "the caller never showed in the status area")
            self.assertEqual(shown[0][39], "\u00cb")
            self.assertEqual(shown[1][:24], " Name: JANE DOE         ")
            self.assertEqual(shown[2][:24], " Baud Rate:  9600-Port3 ")
            self.assertEqual(shown[3][:24], " Access Level:  01      ")
            self.assertEqual(shown[1][40:55], " Time On:      ")
            self.assertRegex(shown[1][55:79], r"^\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}$")
            self.assertRegex(shown[3][55:64], r"^00:00:\d\d $")
            self.assertRegex(shown[4][40:64], r"^ Remaining:    \d\d:\d\d:\d\d $")
            self.assertRegex(shown[5][55:79], r"^\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}$")
            for row in shown[1:]:
                self.assertEqual(row[39], "\u00ba")

            before = self.remaining_seconds()
            self.press(node, b"\x1b[A")
            line.expect("Your time limit has been increased by 5 minutes-continue")
            self.assertTrue(wait_for(lambda: self.remaining_seconds() >= before + 290))

            time.sleep(1.1)
            self.press(node, b"\x1bx")
            self.assertTrue(wait_for(lambda: "Program Exit Requested..." in self.rows()[7]))
            self.press(node, b"y")
            code, out = finish(node)
            self.assertEqual(code, 99)
            self.assertIn("ALT-X Shutdown Request", out)
        finally:
            line.close()
            if node.poll() is None:
                node.kill()
                node.wait()
        # The shutdown saved the caller's call, but an interrupted call is neither logged nor counted.
        _, users = user_records(self.board)
        self.assertEqual(len(users), 1)
        self.assertGreaterEqual(struct.unpack_from("<I", users[0], 48)[0], 1, "the call's time is on the record")
        log = self.board.path("drive_c", "ZQ-BBS", "ZQ-BBS.LOG")
        self.assertEqual(os.path.getsize(log) if os.path.exists(log) else 0, 0)
        stats = self.board.path("drive_c", "ZQ-BBS", "STATS.BBS")
        with open(stats, "rb") if os.path.exists(stats) else open(os.devnull, "rb") as f:
            total = f.read(4)
        self.assertEqual(struct.unpack_from("<I", total)[0] if len(total) == 4 else 0, 0)

    def test_recent_callers_paged_while_waiting(self):
        # 100 recent callers in the shared statistics, newest first.
        stats = bytearray(3184)
        for number in range(1, 101):
            entry = b"%d-%-26.26s" % (number % 8 + 1, b"CALLER %d" % number)
            stats[184 + (number - 1) * 30:184 + (number - 1) * 30 + len(entry)] = entry
        with open(self.board.path("drive_c", "ZQ-BBS", "STATS.BBS"), "wb") as f:
            f.write(stats)
        self.board.write_config({"board_name": "Test Board", "max_baud_rate": "9600", "modem_port": "2"},
                                "WAIT.CFG")
        node = subprocess.Popen([program("zq-bbs"), "WAIT.CFG"], cwd=self.board.dir,
                                env=self.board.env(ZQBBS_SCREEN=self.screen), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # The banner keeps row 0 until the first key or line activity draws the waiting screen.
            self.assertTrue(wait_for(lambda: self.rows()[0].startswith("ZQ-BBS: Waiting for Call"), timeout=60))
            time.sleep(1.5)
            self.assertTrue(self.rows()[0].startswith("ZQ-BBS: Waiting for Call"), self.rows()[0])
            page_up, page_down = b"\x1b[5~", b"\x1b[6~"
            # Each press and the entry then at the top of the list; the pages stop at the first and fifth.
            cases = [(page_down, 19), (page_down, 37), (page_up, 19), (page_up, 1), (page_up, 1),
                     (page_down * 6, 73)]
            for keys, first in cases:
                with self.subTest(keys=keys, first=first):
                    self.press(node, keys)
                    top = f" {first:2d} {f'{first % 8 + 1}-CALLER {first}':<23.23}"
                    self.assertTrue(wait_for(lambda: self.rows()[1][51:78] == top), self.rows()[1][51:])
                    last = first + 17
                    self.assertEqual(self.rows()[18][51:55], f" {last:2d} ")
                    self.assertIn(f"CALLER {last}", self.rows()[18])
        finally:
            node.terminate()
            node.communicate(timeout=30)


if __name__ == "__main__":
    unittest.main()
