"""SeaLink between two zqxfer processes (batches, names the receiver must not take, files it must
not replace) and from zqxfer to rx, which takes SeaLink blocks as plain Xmodem."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_transfer_xmodem import ZQXFER, run_pair, sample_files, scratch  # noqa: E402


class SealinkBetweenZqxfers(unittest.TestCase):
    def setUp(self):
        self.dir = scratch()
        self.source = os.path.join(self.dir, "source")
        self.target = os.path.join(self.dir, "target")
        os.makedirs(self.source)
        os.makedirs(self.target)
        self.files = sample_files()
        self.files["medium.bin"] = os.urandom(300_000)
        for name, data in self.files.items():
            with open(os.path.join(self.source, name), "wb") as f:
                f.write(data)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def transfer(self, names):
        return run_pair([ZQXFER, "send", "-s"] + [os.path.join(self.source, n) for n in names],
                        [ZQXFER, "receive", "-s", self.target])

    def test_batch(self):
        names = [n for n in self.files if self.files[n]]
        ours, theirs, err_send, err_receive = self.transfer(names)
        self.assertEqual((ours, theirs), (0, 0), err_send + err_receive)
        self.assertEqual(sorted(os.listdir(self.target)), sorted(names), "no temporary file is left")
        for name in names:
            with open(os.path.join(self.target, name), "rb") as f:
                self.assertEqual(f.read(), self.files[name], name)

    def test_empty_file_is_skipped_not_lost_silently(self):
        ours, theirs, _, _ = self.transfer(["empty.bin", "random.bin"])
        self.assertNotEqual(ours, 0)
        self.assertEqual(theirs, 0)
        self.assertEqual(os.listdir(self.target), ["random.bin"])
        # A batch that brings no file at all is no success for the receiver either.
        os.remove(os.path.join(self.target, "random.bin"))
        ours, theirs, _, _ = self.transfer(["empty.bin"])
        self.assertNotEqual(ours, 0)
        self.assertEqual(theirs, 1)
        self.assertEqual(os.listdir(self.target), [])

    def test_existing_file_is_kept(self):
        kept = os.path.join(self.target, "random.bin")
        with open(kept, "wb") as f:
            f.write(b"keep me")
        ours, theirs, _, _ = self.transfer(["random.bin"])
        self.assertNotEqual(ours, 0)
        self.assertNotEqual(theirs, 0)
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), b"keep me")
        self.assertEqual(os.listdir(self.target), ["random.bin"])


@unittest.skipUnless(shutil.which("rx"), "lrzsz not installed")
class SealinkToRx(unittest.TestCase):
    def setUp(self):
        self.dir = scratch()
        self.files = {n: d for n, d in sample_files().items() if d}

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_xmodem_receiver_takes_the_file(self):
        for rx_options in ([], ["-c"]):
            for name, data in self.files.items():
                with self.subTest(rx=rx_options, file=name):
                    source = os.path.join(self.dir, name)
                    with open(source, "wb") as f:
                        f.write(data)
                    out = f"rx{len(rx_options)}-{name}"
                    ours, theirs, err, _ = run_pair([ZQXFER, "send", "-s", source], ["rx", "-q"] + rx_options + [out],
                                                    cwd_second=self.dir)
                    self.assertEqual((ours, theirs), (0, 0), err)
                    with open(os.path.join(self.dir, out), "rb") as f:
                        got = f.read()
                    self.assertEqual(got[:len(data)], data)
                    self.assertEqual(len(got) % 128, 0)
                    self.assertEqual(set(got[len(data):]) - {0x1A}, set())


if __name__ == "__main__":
    unittest.main()
