"""Zmodem between zqxfer and the lrzsz programs: batches both ways, 8K subpackets, files the
receiver already has, resumed transfers and a large file."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_transfer_xmodem import ZQXFER, run_pair, sample_files, scratch  # noqa: E402

LARGE = 64 * 1024 * 1024


@unittest.skipUnless(shutil.which("sz") and shutil.which("rz"), "lrzsz not installed")
class ZmodemAgainstLrzsz(unittest.TestCase):
    def setUp(self):
        self.dir = scratch()
        self.source = os.path.join(self.dir, "source")
        self.target = os.path.join(self.dir, "target")
        os.makedirs(self.source)
        os.makedirs(self.target)
        self.files = sample_files()
        self.files["medium.bin"] = os.urandom(300_000)
        for name, data in self.files.items():
            self.write(os.path.join(self.source, name), data)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    @staticmethod
    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def sources(self, names=None):
        return [os.path.join(self.source, n) for n in (names or self.files)]

    def assert_received(self, names=None):
        for name in names or self.files:
            self.assertEqual(self.read(os.path.join(self.target, name)), self.files[name], name)

    def receive_from_sz(self, sz_options, names=None, resume=False, dos_names=False):
        ours = [ZQXFER, "receive", "-z", "-v"] + (["-r"] if resume else []) + (["-8"] if dos_names else []) + [self.target]
        theirs, status, err_sz, err = run_pair(["sz", "-q"] + sz_options + self.sources(names), ours)
        return theirs, status, err_sz, err

    def send_to_rz(self, names=None, rz_options=()):
        # rz writes into its working folder.
        status, theirs, err, err_rz = run_pair([ZQXFER, "send", "-z"] + self.sources(names),
                                               ["rz", "-q"] + list(rz_options), cwd_second=self.target)
        return status, theirs, err, err_rz

    def test_batch_from_sz(self):
        for options in ([], ["--try-8k"], ["-o"]):  # -o: CRC-16 instead of CRC-32
            with self.subTest(options=options):
                theirs, ours, _, err = self.receive_from_sz(options)
                self.assertEqual((theirs, ours), (0, 0), err)
                self.assert_received()
                shutil.rmtree(self.target)
                os.makedirs(self.target)

    def test_batch_to_rz(self):
        ours, theirs, err, err_rz = self.send_to_rz()
        self.assertEqual((ours, theirs), (0, 0), (err, err_rz))
        self.assert_received()

    def test_existing_file_is_skipped_untouched(self):
        keep = b"already here"
        self.write(os.path.join(self.target, "medium.bin"), keep)
        theirs, ours, _, err = self.receive_from_sz([], ["medium.bin", "random.bin"])
        self.assertEqual(ours, 0, err)
        self.assertEqual(self.read(os.path.join(self.target, "medium.bin")), keep)
        self.assert_received(["random.bin"])
        # A resume request changes nothing unless this side allows resuming; a batch whose every
        # file was skipped received nothing.
        theirs, ours, _, err = self.receive_from_sz(["-r"], ["medium.bin"])
        self.assertEqual(self.read(os.path.join(self.target, "medium.bin")), keep)
        self.assertEqual(ours, 1, err)
        self.assertIn(b"nothing received: all 1 offered files skipped", err)

    def test_sender_names_made_safe(self):
        data = b"named\r\n" * 100
        offered = ["long file name.txt", ".zq-hidden", "-rf"]
        for name in offered:
            self.write(os.path.join(self.source, name), data)
        for dos_names, stored in ((False, ["long file name.txt", "zq-hidden", "rf"]),
                                  (True, ["LONGFILE.TXT", "ZQ-HIDDE", "RF"])):
            with self.subTest(dos_names=dos_names):
                shutil.rmtree(self.target)
                os.makedirs(self.target)
                self.files = dict.fromkeys(offered, data)
                theirs, ours, _, err = self.receive_from_sz([], offered, dos_names=dos_names)
                self.assertEqual((theirs, ours), (0, 0), err)
                self.assertEqual(sorted(os.listdir(self.target)), sorted(stored))
                for name in stored:
                    self.assertEqual(self.read(os.path.join(self.target, name)), data)

    def test_resume_from_sz(self):
        data = self.files["medium.bin"]
        self.write(os.path.join(self.target, "medium.bin"), data[:123_457])
        theirs, ours, _, err = self.receive_from_sz(["-r"], ["medium.bin"], resume=True)
        self.assertEqual((theirs, ours), (0, 0), err)
        self.assertIn(b"Recovering", err)
        self.assert_received(["medium.bin"])

    def test_resume_to_rz(self):
        data = self.files["medium.bin"]
        self.write(os.path.join(self.target, "medium.bin"), data[:99_999])
        ours, theirs, err, err_rz = self.send_to_rz(["medium.bin"], ["-r"])
        self.assertEqual((ours, theirs), (0, 0), (err, err_rz))
        self.assert_received(["medium.bin"])

    def test_large_file_both_ways(self):
        big = os.urandom(1024 * 1024) * (LARGE // (1024 * 1024))
        self.files = {"large.bin": big}
        self.write(os.path.join(self.source, "large.bin"), big)
        theirs, ours, _, err = self.receive_from_sz([], ["large.bin"])
        self.assertEqual((theirs, ours), (0, 0), err)
        self.assert_received()
        os.remove(os.path.join(self.target, "large.bin"))
        ours, theirs, err, err_rz = self.send_to_rz(["large.bin"])
        self.assertEqual((ours, theirs), (0, 0), (err, err_rz))
        self.assert_received()


if __name__ == "__main__":
    unittest.main()
