"""Doors over a telnet line: a door program (door_probe.py) opened from O, from the key "1", the
log-on "+" and log-off "-" doors, the drop files it reads checked line by line, the caller's keys
reaching it; the refusals; a caller who hangs up inside a door; an exit-mode door ending the node
with its errorlevel, run by the sample restart loop."""
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from callers import ENTER_PROMPT, FIRST_NAME, GRAPHICS, MAIL_CHECK, SocketCaller, free_port, registration  # noqa: E402
from test_sessions import log_records  # noqa: E402
from zqtest import Board, program, screen_rows, stop, wait_for  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("ZQ_SOURCE_DIR", os.path.join(HERE, "..", ".."))
BBS = ("drive_c", "ZQ-BBS")
DOORS = [  # key, program, password, exit mode, lowest level
    ("1", "C:\\PROBE", "NONE", "N", "0"),
    ("PRB", "C:\\PROBE", "NONE", "N", "3"),
    ("VLT", "C:\\PROBE", "SESAME", "N", "0"),
    ("HI", "C:\\PROBE", "NONE", "N", "9"),
    ("+", "C:\\HELLO", "NONE", "N", "0"),
    ("-", "C:\\BYE", "NONE", "N", "0"),
    ("AWY", "C:\\PROBE", "NONE", "Y", "0"),
]
CONFIG = {"board_name": "Door Test Board", "sysop_name": "Sam Sysop", "new_caller_level": "5",
          "level_calls_per_day[5]": "9", "door_count": str(len(DOORS))}
for number, (key, door_program, password, exit_flag, level) in enumerate(DOORS, 1):
    CONFIG.update({f"door_key[{number}]": key, f"door_program[{number}]": door_program,
                   f"door_password[{number}]": password, f"door_exit_flag[{number}]": exit_flag,
                   f"door_min_level[{number}]": level})


def log_on(caller, graphics="n"):
    """Jane Doe logs on (registering on her first call); the log-on door greets her before the
    caller status. No answer is typed ahead: the door would read it."""
    caller.answer(GRAPHICS, graphics)
    caller.answer(FIRST_NAME, "jane doe")
    answers = dict(registration("jane doe", "hidden"))
    answers["Enter Your Password: "] = "hidden"
    prompts = list(answers)
    while (index := caller.expect(*prompts, "Which Bulletin")) < len(prompts):
        caller.send(answers[prompts[index]] + "\r")
    caller.send("\r")
    caller.expect("Hello from the log-on door, JANE DOE\r\n")
    caller.answer(ENTER_PROMPT, "")
    caller.answer(MAIL_CHECK, "n")
    caller.expect("Command: ")


def script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def door_report(text):
    """The arguments and the drop files as door_probe.py shows them."""
    args = re.search(r"ARGS (.*)\r\n", text).group(1).split("|")
    files = {}
    for name, mode, data in re.findall(r"FILE (\S+) (\d+) ([0-9a-f]*)\r\n", text):
        files[name] = (int(mode, 8), bytes.fromhex(data))
    return args, files


class DoorCall(unittest.TestCase):
    """A node on a telnet port and one caller at the main menu."""

    GRAPHICS = "n"

    def setUp(self):
        self.board = Board(CONFIG)
        shutil.copy(os.path.join(HERE, "door_probe.py"), self.board.path("drive_c", "PROBE.BAT"))
        script(self.board.path("drive_c", "HELLO.BAT"), "#!/bin/sh\nprintf 'Hello from the log-on door, %s\\r\\n' \"$8\"\n")
        script(self.board.path("drive_c", "BYE.BAT"), "#!/bin/sh\nprintf 'Bye from the log-off door, %s\\r\\n' \"$8\"\n")
        with open(self.board.path(*BBS, "TEXT", "DOORS"), "w") as f:
            f.write("PRB   the test door\r\nVLT   the locked door\r\n")
        self.screen = self.board.path("screen.bin")
        self.port = free_port()
        self.node = self.start_node()
        self.caller = SocketCaller(self.port, telnet=True)
        log_on(self.caller, self.GRAPHICS)

    def start_node(self):
        node = self.board.start(["ZQ-BBS.CFG"], ZQBBS_COM2=f"telnet:127.0.0.1:{self.port}",
                                ZQBBS_SCREEN=self.screen, ZQ_DOOR_FOLDER=self.board.path(*BBS))
        self.assertTrue(self.waiting(60), "the node never reached its waiting screen")
        return node

    def waiting(self, timeout):
        return wait_for(lambda: (r := screen_rows(self.screen)) and any("Waiting for Call" in row for row in r),
                        timeout=timeout)

    def tearDown(self):
        self.caller.close()
        if self.node.poll() is None:
            stop(self.node)
        self.board.cleanup()

    def open_probe(self, *keys):
        """Opens the test door with the menu keys given; returns what it showed up to its prompt."""
        for key in keys:
            self.caller.send(key + "\r")
        self.caller.expect("DOOR START\r\n")
        self.caller.expect("Press keys, q to leave\r\n")
        return self.caller.before

    def drop_files_left(self):
        return [name for name in os.listdir(self.board.path(*BBS)) if name.startswith(("DOOR", "ZQINFO"))]


class ChildDoors(DoorCall):
    def test_doors_see_the_caller_and_the_caller_sees_them(self):
        # The log-on door greeted the caller on the way in (log_on).
        self.caller.send("O\r")
        self.caller.expect("PRB   the test door")
        self.caller.answer("Select Door to Open: ", "prb")
        self.caller.expect("DOOR START\r\n")
        self.caller.expect("Press keys, q to leave\r\n")
        args, files = door_report(self.caller.before)
        self.caller.send("xY")
        self.caller.expect("KEY[x]\r\n")
        self.caller.expect("KEY[Y]\r\n")
        self.caller.send("q")
        self.caller.expect("DOOR DONE\r\n")
        self.caller.expect("Command: ")
        self.assertEqual(self.drop_files_left(), [])

        # The argument vector: the caller's name with its blank is one argument.
        self.assertEqual(len(args), 9, args)
        self.assertTrue(args[0].endswith("PROBE.BAT"), args)
        self.assertEqual(args[1:4], ["5", args[2], "2"])
        self.assertIn(args[2], ["300", "1200", "2400", "4800", "9600"])
        self.assertEqual(args[5:], ["Y" if self.GRAPHICS == "y" else "N", "R", "1", "JANE DOE"])
        seconds_left = int(args[4])

        mode, door_sys = files["DOOR01.SYS"]
        self.assertEqual(mode, 0o600)
        self.assertTrue(door_sys.endswith(b"\r\n"))
        lines = door_sys.decode("latin-1").split("\r\n")[:-1]
        self.assertEqual(len(lines), 35, lines)
        today = time.localtime()
        rate = args[2] if args[2] != "300" else " 300"
        graphics = "GR" if self.GRAPHICS == "y" else "NG"
        expected = {1: "COM2:", 2: rate, 3: " 8", 4: " 1", 5: " N", 6: " Y", 7: " N", 8: " N", 9: " N",
                    10: "JANE DOE", 11: "AUSTIN", 12: " NONE", 13: " NONE", 14: "", 15: "5",
                    17: f"{today.tm_mday:2d}/{today.tm_mon:02d}/{today.tm_year % 100:02d}", 20: graphics,
                    21: "24", 22: "0", 23: "", 24: " 0", 25: " 01/01/99", 26: "1", 27: " N", 28: " 0",
                    29: " 0", 30: " 0", 31: "999999", 32: "ZQ-BBS V3.2A", 33: "ZQ-BBS.CFG", 34: "0", 35: "0"}
        for number, value in expected.items():
            self.assertEqual(lines[number - 1], value, f"DOOR01.SYS line {number}")
        self.assertTrue(lines[15].isdigit() and int(lines[15]) < 600, lines[15])
        self.assertLessEqual(abs(int(lines[17]) - seconds_left), 2)
        self.assertEqual(lines[18], str(int(lines[17]) // 60))

        mode, info = files["ZQINFO01.INF"]
        self.assertEqual(mode, 0o600)
        self.assertTrue(info.endswith(b"\r\n\x1a"))
        info_lines = info[:-1].decode("latin-1").split("\r\n")[:-1]
        self.assertEqual(info_lines, ["DOOR TEST BOARD", "SAM", "SYSOP", "COM2", f"{args[2]} BAUD,N,8,1", " 0 ",
                                      "JANE", "DOE", "AUSTIN, NA", "2" if self.GRAPHICS == "y" else "1", " 5 ",
                                      lines[18], "0"])

        # Key 1 of the main menu opens door "1" at once; the door's result code is its own.
        self.open_probe("1")
        self.caller.send("q")
        self.caller.expect("DOOR DONE\r\n")
        self.caller.expect("Command: ")
        self.assertEqual(self.drop_files_left(), [])

        # The log-off door runs after the thanks, before the goodbye.
        self.caller.answer("> ", "g")
        self.caller.answer("  ", "n")
        self.caller.expect("Thanks for calling, JANE DOE")
        self.caller.expect("Bye from the log-off door, JANE DOE")
        self.assertTrue(self.caller.until_closed())

    def test_refusals(self):
        self.caller.send("O\r")
        self.caller.answer("Select Door to Open: ", "vlt")
        self.caller.expect("Enter Door Password: ")
        self.caller.send("open sesame\r")
        self.caller.expect("Password Error")
        self.assertNotIn("open", self.caller.before)   # typed without echo
        self.caller.answer("Depress [Enter]", "")
        for key, refusal, waits in (("hi", "You're Access Level is too Low to Open that Door", True),
                                    ("nothing", "Program Not Found.", False)):
            self.caller.answer("> ", "o")
            self.caller.answer("Select Door to Open: ", key)
            self.caller.expect(refusal)
            if waits:
                self.caller.answer(ENTER_PROMPT, "")
        self.caller.answer("> ", "o")
        self.caller.answer("Select Door to Open: ", "vlt")
        self.caller.answer("Enter Door Password: ", "sesame")
        self.caller.expect("Press keys, q to leave\r\n")
        self.caller.send("q")
        self.caller.expect("DOOR DONE\r\n")
        self.caller.expect("Command: ")
        log = open(self.board.path(*BBS, "COMLOG1.BBS"), "rb").read().decode("latin-1")
        self.assertNotIn("SESAME", log.upper())

    def test_a_caller_who_hangs_up_in_a_door(self):
        self.open_probe("1")
        started = time.monotonic()
        self.caller.close()
        self.assertTrue(self.waiting(15))
        self.assertLess(time.monotonic() - started, 10)
        self.assertTrue(wait_for(lambda: len(log_records(self.board)[1]) == 1, timeout=10))
        time.sleep(1)
        self.assertEqual(len(log_records(self.board)[1]), 1)   # the call counted once
        self.assertEqual(self.drop_files_left(), [])


class AnsiCaller(DoorCall):
    GRAPHICS = "y"
    test_doors_see_the_caller_and_the_caller_sees_them = ChildDoors.test_doors_see_the_caller_and_the_caller_sees_them


class ExitModeDoor(DoorCall):
    def test_exit_mode_ends_the_node_with_the_errorlevel(self):
        self.caller.send("O\r")
        self.caller.answer("Select Door to Open: ", "awy")
        # Door 7 on port 2: 101 + 40 + 6.
        self.assertEqual(self.node.wait(timeout=30), 147)
        out = self.node.stdout.read().decode("latin-1")
        self.assertIn("Door Exit: Errorlevel 147", out)
        self.assertEqual(sorted(self.drop_files_left()), ["DOOR01.SYS", "ZQINFO01.INF"])
        # Without a line driver that outlives the node, the caller's connection ended with it; the
        # next run finds no caller on the line and drops the files.
        self.node = self.start_node()
        self.assertEqual(self.drop_files_left(), [])

    def test_the_sample_restart_loop_runs_the_door(self):
        stop(self.node)
        self.caller.close()
        env = self.board.env(ZQBBS_COM2=f"telnet:127.0.0.1:{self.port}", ZQBBS_SCREEN=self.screen,
                             ZQ_DOOR_FOLDER=self.board.path(*BBS), ZQ_BBS=os.path.join(os.environ.get(
                                 "ZQ_BIN_DIR", os.path.join(SOURCE, "build", "bin")), "zq-bbs"),
                             ZQ_CFG=os.path.join(os.environ.get("ZQ_BIN_DIR", os.path.join(SOURCE, "build", "bin")),
                                                 "zqcfg"))
        loop = subprocess.Popen([os.path.join(SOURCE, "scripts", "restart-loop"), "ZQ-BBS.CFG"], cwd=self.board.dir,
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        try:
            self.assertTrue(self.waiting(60))
            self.caller = SocketCaller(self.port, telnet=True)
            log_on(self.caller)
            self.caller.send("O\r")
            self.caller.answer("Select Door to Open: ", "awy")
            ran = self.board.path("DOOR-RAN.TXT")
            self.assertTrue(wait_for(lambda: os.path.exists(ran), timeout=30), "the loop never ran the door")
            with open(ran, newline="") as f:
                args, files = door_report(f.read())
            self.assertEqual(args[1:], ["1"])
            self.assertEqual(files["DOOR01.SYS"][0], 0o600)
            self.assertEqual(files["DOOR01.SYS"][1].split(b"\r\n")[9], b"JANE DOE")
            # The loop started the node again (which, finding nobody on the line, dropped the
            # files); the sysop's shutdown (99) ends the loop.
            self.assertTrue(wait_for(lambda: not self.drop_files_left(), timeout=60))
            nodes = lambda: subprocess.run(["pgrep", "-s", str(loop.pid), "-x", "zq-bbs"], capture_output=True,
                                           text=True).stdout.split()
            self.assertTrue(wait_for(nodes, timeout=30))
            for pid in nodes():
                os.kill(int(pid), signal.SIGTERM)
            self.assertEqual(loop.wait(timeout=30), 0)
        finally:
            if loop.poll() is None:
                os.killpg(loop.pid, signal.SIGKILL)
                loop.wait()


class ExitModeThroughTheLineDaemon(unittest.TestCase):
    """The call outlives the node: the line daemon holds it while the restart loop runs the door,
    which talks to the caller on the port's terminal, and the next run takes the call back."""

    def setUp(self):
        self.board = Board({**CONFIG, "use_resident_driver": "N"})
        shutil.copy(os.path.join(HERE, "door_probe.py"), self.board.path("drive_c", "PROBE.BAT"))
        for name, text in (("HELLO.BAT", "Hello from the log-on door, %s"), ("BYE.BAT", "Bye from the log-off door, %s")):
            script(self.board.path("drive_c", name), f"#!/bin/sh\nprintf '{text}\\r\\n' \"$8\"\n")
        self.port = free_port()
        self.screen = self.board.path("screen.bin")
        socket_path = self.board.path("zqcomm.sock")
        env = self.board.env(ZQBBS_COM2=f"telnet:127.0.0.1:{self.port}", ZQBBS_ZQCOMM=socket_path,
                             ZQBBS_SCREEN=self.screen, ZQ_DOOR_FOLDER=self.board.path(*BBS),
                             ZQ_BBS=program("zq-bbs"), ZQ_CFG=program("zqcfg"))
        self.daemon = subprocess.Popen([program("zqcommd"), "--ports", "4"], cwd=self.board.dir, env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(wait_for(lambda: os.path.exists(socket_path), timeout=10))
        self.loop = subprocess.Popen([os.path.join(SOURCE, "scripts", "restart-loop"), "ZQ-BBS.CFG"],
                                     cwd=self.board.dir, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)

    def tearDown(self):
        nodes = subprocess.run(["pgrep", "-s", str(self.loop.pid), "-x", "zq-bbs"], capture_output=True, text=True)
        for pid in nodes.stdout.split():
            os.kill(int(pid), signal.SIGTERM)
        try:
            self.loop.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.loop.pid, signal.SIGKILL)
            self.loop.wait()
        self.daemon.send_signal(signal.SIGTERM)
        self.daemon.wait(timeout=30)
        self.board.cleanup()

    def test_the_caller_stays_through_the_door_and_the_restart(self):
        self.assertTrue(wait_for(lambda: (r := screen_rows(self.screen)) and any("Waiting for Call" in row for row in r),
                                 timeout=60))
        caller = SocketCaller(self.port, telnet=True)
        log_on(caller)
        caller.send("O\r")
        caller.answer("Select Door to Open: ", "awy")
        caller.expect("EXIT DOOR, press a key\r\n", timeout=60)
        caller.send("k")
        caller.expect("KEY[k]\r\n")
        with open(self.board.path("DOOR-RAN.TXT"), newline="") as f:
            args, files = door_report(f.read())
        self.assertEqual(files["DOOR01.SYS"][1].split(b"\r\n")[9], b"JANE DOE")
        # The node started again takes the call back: no name asked (the password is, as at
        # every log-on), the menu again, and the log-on door is not run a second time.
        caller.expect("Enter Your Password: ", timeout=60)
        self.assertNotIn("First Name", caller.before)
        caller.send("hidden\r")
        caller.expect("Command: ")
        self.assertNotIn("Hello from the log-on door", caller.before)
        caller.answer("> ", "g")
        caller.answer("  ", "n")
        caller.expect("Thanks for calling, JANE DOE")
        caller.expect("Bye from the log-off door, JANE DOE")
        caller.close()


if __name__ == "__main__":
    unittest.main()
