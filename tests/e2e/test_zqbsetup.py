"""The configuration editor driven as a sysop would, with the keys on its standard input."""
import os
import shutil
import stat
import struct
import subprocess
import tempfile
import time
import unittest

from zqtest import Board, config_lines, program, screen_rows, stop, wait_for

ESC = "\x1b"
DOWN = "\x1b[B"
UP = "\x1b[A"
CTRL_X = "\x18"


def default_lines(board):
    """The default configuration as the board's own tool writes it."""
    board.write_config({}, name="DEFAULT.CFG")
    with open(board.path("DEFAULT.CFG"), "rb") as f:
        return f.read().split(b"\r\n")[:-1]


class Setup(unittest.TestCase):
    def setUp(self):
        self.board = Board(write_config=False)

    def tearDown(self):
        self.board.cleanup()

    def run_setup(self, args, keys="", **env):
        return subprocess.run([program("zqbsetup")] + list(args), cwd=self.board.dir,
                              env=self.board.env(**env), input=keys.encode("latin-1"),
                              capture_output=True, timeout=30)

    def lines(self, name="ZQ-BBS.CFG"):
        with open(self.board.path(name), "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"))
        lines = data.split(b"\r\n")[:-1]
        self.assertEqual(len(lines), 1123)
        self.assertNotIn(b"\n", b"".join(lines))
        return [line.decode("latin-1") for line in lines]

    def test_command_line_errors(self):
        usage = self.run_setup([])
        self.assertEqual(usage.returncode, 1)
        self.assertTrue(usage.stdout.startswith(b"ZQBSETUP is a program intended for editing or creating\n"
                                                b"a configuration file for use by ZQ-BBS.\n\n"))
        self.assertIn(b"ZQBSETUP option file_name [ND]\n", usage.stdout)
        cases = [
            (["REPAIR", "X.CFG"], b"Invalid Option -- Program Abort.\nZQBSETUP is a program"),
            (["UPDATE", "MISSING.CFG"], b"The Filename Specified cannot be Opened. Abort.\n"),
            (["list", "MISSING.CFG"], b"The Filename Specified cannot be Opened. Abort.\n"),
            (["CREATE", "NOWHERE/X.CFG"], b"Unable to Create the Specified File. Abort.\n"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                result = self.run_setup(args)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stdout.startswith(text), result.stdout[:80])
        with open(self.board.path("IN-USE.CFG"), "w") as f:
            f.write("not mine")
        result = self.run_setup(["create", "IN-USE.CFG"])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"The Specified Filename is Already in Use. CREATE Aborted.\n")
        with open(self.board.path("IN-USE.CFG")) as f:
            self.assertEqual(f.read(), "not mine")

    def test_create_through_the_wizard(self):
        keys = ("\r" "USERS.DAT\r"          # an empty name rings and is asked again
                "42\r"                      # system number
                "y" "1" "9600\r"            # COM1 at 9600 baud
                "Pat Sysop\r" "Night Owl BBS\r"
                "y" " "                     # the summary is right; the note on paths
                + ESC + "n")                # leave the menu, no verification
        result = self.run_setup(["CREATE", "ZQ-BBS.CFG"], keys)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode("latin-1")
        self.assertIn("ZQBSETUP - Create new configuration file: ZQ-BBS.CFG", out)
        self.assertIn("   Interrupt Mask:       0xef\n", out)
        self.assertIn("Verify Configuration (Y/N)", out)

        mode = os.stat(self.board.path("ZQ-BBS.CFG")).st_mode
        self.assertEqual(stat.S_IMODE(mode), 0o600)
        lines = self.lines()
        answers = config_lines({"user_file_name": "USERS.DAT", "node_number": "42", "modem_port": "1",
                                "uart_base_address": "0x03f8", "interrupt_vector": "0x0c", "interrupt_mask": "0xef",
                                "irq_number": "4", "max_baud_rate": "9600", "sysop_name": "Pat Sysop",
                                "board_name": "Night Owl BBS"})
        defaults = default_lines(self.board)
        for number in range(1, 1124):
            expected = answers.get(number, defaults[number - 1].decode("latin-1"))
            self.assertEqual(lines[number - 1], expected, f"line {number}")
        with open(self.board.path("drive_c", "ZQ-BBS", "STATS.BBS"), "rb") as f:
            self.assertEqual(f.read(), bytes(560))

        # The board starts on the new file.
        screen = self.board.path("screen.bin")
        node, held = self.board.start_at_banner(ZQBBS_SCREEN=screen, ZQBBS_COM1="none")
        rows = screen_rows(screen)
        held.close()
        self.assertTrue(rows and "Single User System" in rows[22], "the node did not start on the created file")
        self.assertEqual(rows[18].strip(), "Night Owl BBS")
        self.assertEqual(rows[20][29:].rstrip(), "Maximum Baud Rate:   9600")
        self.assertEqual(rows[21][33:].rstrip(), "    comm port:   1")
        stop(node)

    def test_create_in_an_empty_folder(self):
        empty = tempfile.mkdtemp(prefix="zqbsetup-empty-")
        self.addCleanup(shutil.rmtree, empty, True)
        keys = "USERS.BBS\r" "1\r" "n" " " "Pat Sysop\r" "Fresh BBS\r" "y" " " + ESC + "y" "n"
        env = self.board.env()
        result = subprocess.run([program("zqbsetup"), "CREATE", "ZQ-BBS.CFG"], cwd=empty, env=env,
                                input=keys.encode("latin-1"), capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode("latin-1")
        self.assertNotIn("Unable to make directory", out)
        for folder in ("drive_c/ZQ-BBS/MSGS", "drive_c/ZQ-BBS/TEXT", "drive_c/ZQ-BBS/HELP", "drive_d/FILES/UPLOADS"):
            self.assertTrue(os.path.isdir(os.path.join(empty, folder)), folder)
        with open(os.path.join(empty, "drive_c", "ZQ-BBS", "STATS.BBS"), "rb") as f:
            self.assertEqual(f.read(), bytes(560))

    def test_update_with_refused_values(self):
        self.board.write_config({})
        os.chmod(self.board.path("ZQ-BBS.CFG"), 0o640)
        # The board has rewritten the statistics in its own layout: recent callers, flags, counters.
        stats = bytearray(3184)
        struct.pack_into("<6I", stats, 0, 100000, 1, 2, 3, 4, 5)
        stats[184:184 + 12] = b"2-SOME CALLER"[:12]
        stats[76] = 1
        with open(self.board.path("drive_c", "ZQ-BBS", "STATS.BBS"), "wb") as f:
            f.write(stats)

        keys = ("a" + "9" + DOWN            # port 9 is above 8: refused, the cursor stays
                + CTRL_X + "3" + DOWN       # port 3
                + DOWN * 4 + "YES" + DOWN   # Internal Comm: "E" and "S" do not fit
                + DOWN * 5 + "X" + DOWN     # Auto Baud: "X" is not Y or N
                + CTRL_X + "N" + UP + ESC   # now "N"; back to the menu
                + "l" + DOWN * 9 + CTRL_X + "121" + DOWN     # transfer wait: at most 120
                + "\x08" + ESC              # 12
                + "n" + CTRL_X + "100001" + ESC              # total calls: 32-bit in this layout
                + ESC + "yn")               # leave, verify (directories), no second round
        result = self.run_setup(["UPDATE", "ZQ-BBS.CFG"], keys)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode("latin-1")
        self.assertEqual(out.count("\a"), 5)
        self.assertIn("Found Directory C:\\ZQ-BBS", out)

        lines = self.lines()
        defaults = [line.decode("latin-1") for line in default_lines(self.board)]
        changed = config_lines({"modem_port": "3", "use_resident_driver": "Y", "auto_baud_detect": "N",
                                "transfer_start_wait": "12"})
        for number in range(1, 1124):
            self.assertEqual(lines[number - 1], changed.get(number, defaults[number - 1]), f"line {number}")
        self.assertEqual(stat.S_IMODE(os.stat(self.board.path("ZQ-BBS.CFG")).st_mode), 0o640)

        with open(self.board.path("drive_c", "ZQ-BBS", "STATS.BBS"), "rb") as f:
            after = f.read()
        self.assertEqual(len(after), 3184)
        self.assertEqual(struct.unpack_from("<6I", after, 0), (100001, 1, 2, 3, 4, 5))
        self.assertEqual(after[24:], bytes(stats[24:]))

    def test_shutdown_request_mid_wizard_leaves_no_file(self):
        setup = subprocess.Popen([program("zqbsetup"), "CREATE", "NEW.CFG"], cwd=self.board.dir,
                                 env=self.board.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        setup.stdin.write(b"USERS.BBS\r")
        setup.stdin.flush()
        self.assertTrue(wait_for(lambda: os.path.exists(self.board.path("NEW.CFG"))))
        time.sleep(0.2)
        code, _, err = stop(setup)
        self.assertEqual(code, 1)
        self.assertIn("the file was not written", err)
        self.assertFalse(os.path.exists(self.board.path("NEW.CFG")))

    def test_list_to_the_printer(self):
        self.board.write_config({"shell_password": "SHELLPW", "door_password[1]": "DOORPW1",
                                 "board_name": "Listed Board"})
        printout = self.board.path("printer.txt")
        result = self.run_setup(["LIST", "ZQ-BBS.CFG"], "3" "1" " ", ZQBBS_LPT1=printout)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.count(b"\a"), 1)   # "3" is no printer
        with open(printout, "rb") as f:
            data = f.read()
        self.assertEqual(data.count(b"\f"), 7)
        screens = []
        at = 0
        for number in range(15):
            rows = [data[at + row * 80:at + row * 80 + 78] for row in range(25)]
            for row in range(25):
                self.assertEqual(data[at + row * 80 + 78:at + row * 80 + 80], b"\r\n", (number, row))
                self.assertFalse(set(rows[row]) & set(b"\r\n\f"), (number, row))
            at += 25 * 80
            self.assertEqual(data[at:at + 3], b"\n\n\n")
            at += 3
            if number % 2 == 1:
                self.assertEqual(data[at:at + 1], b"\f")
                at += 1
            screens.append(b"\n".join(rows))
        self.assertEqual(at, len(data))
        self.assertIn(b"Initialization Parameters", screens[0])
        self.assertIn(b"Listed Board", screens[11])
        self.assertNotIn(b"SHELLPW", data)
        self.assertNotIn(b"DOORPW1", data)
        self.assertIn(b"*" * 14, screens[11])
        self.assertIn(b"*" * 8, screens[7])

        # A printer that is not set up is said, not printed to nowhere.
        env = {"ZQBBS_LPT1": printout}
        result = self.run_setup(["LIST", "ZQ-BBS.CFG"], "2" " ", **env)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"No printer 2: ZQBBS_LPT2 is not set", result.stdout)
        self.assertEqual(result.stderr, b"zqbsetup: No printer 2: ZQBBS_LPT2 is not set (a file, or |command). "
                                        b"Nothing was listed.\n")


if __name__ == "__main__":
    unittest.main()
