"""The user-file converter run as a sysop would, on an old-layout file built byte by byte."""
import os
import struct
import subprocess
import unittest

from zqtest import Board, program


def old_record(name, date, password, level):
    record = bytearray(128)
    record[0:len(name)] = name
    record[30:30 + len(date)] = date
    record[62:62 + len(password)] = password
    record[76] = level
    struct.pack_into("<HH", record, 97, 12, 34)   # uploads, downloads
    return bytes(record)


class Usermig(unittest.TestCase):
    def setUp(self):
        self.board = Board(write_config=False)

    def tearDown(self):
        self.board.cleanup()

    def usermig(self, *names):
        return subprocess.run([program("usermig")] + list(names), cwd=self.board.dir, env=self.board.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def test_converts_a_file_named_as_the_board_names_it(self):
        with open(self.board.path("drive_c", "ZQ-BBS", "USERS.OLD"), "wb") as f:
            f.write(old_record(b"SYSOP", b"Mon Oct 28 22:10:00 1991", b"LETMEIN", 10))
            f.write(bytes(128))
            f.write(old_record(b"JANE ROE", b"Tue Oct 29 08:00:00 1991", b"", 5))
        new = self.board.path("drive_c", "ZQ-BBS", "USERS")
        with open(new, "wb") as f:
            f.write(b"\xff" * 1024)

        done = self.usermig("C:\\ZQ-BBS\\USERS.OLD", "C:\\ZQ-BBS\\USERS")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.decode(),
                         "\nProcessing Record 0000 (Caller SYSOP)"
                         "\nProcessing Record 0001                        Empty Record Bypassed"
                         "\nProcessing Record 0002 (Caller JANE ROE)"
                         "\nNew File C:\\ZQ-BBS\\USERS has been Written\n")
        with open(new, "rb") as f:
            data = f.read()
        self.assertEqual(len(data), 512)
        self.assertNotIn(b"LETMEIN", data)
        for at, name, level, hashed in ((0, b"SYSOP", 10, 2), (256, b"JANE ROE", 5, 0)):
            self.assertEqual(data[at:at + 29].rstrip(b"\0"), name)
            self.assertEqual(data[at + 71], level)
            self.assertEqual(struct.unpack_from("<HH", data, at + 79), (12, 34))
            self.assertEqual(data[at + 215], hashed)

    def test_usage_and_unopenable_files_end_with_exit_code_1(self):
        usage = self.usermig("ONLY.ONE")
        self.assertEqual(usage.returncode, 1)
        self.assertIn(b"Syntax: USERMIG old_file_name new_file_name", usage.stdout)
        missing = self.usermig("C:\\NO-SUCH.OLD", "C:\\USERS")
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"Unable to open old file C:\\NO-SUCH.OLD", missing.stderr)
        self.assertFalse(os.path.exists(self.board.path("drive_c", "USERS")))


if __name__ == "__main__":
    unittest.main()
