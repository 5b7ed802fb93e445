"""ASCII text between two zqxfer processes: the text arrives whole, padded to 128-byte slots, and
an interrupted upload leaves no file."""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_transfer_xmodem import ZQXFER, run_pair, scratch  # noqa: E402


class AsciiBetweenZqxfers(unittest.TestCase):
    def setUp(self):
        self.dir = scratch()

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_text_round_trip(self):
        for length in (0, 127, 128, 3000, 200_000):
            with self.subTest(length=length):
                text = bytes((32 + i % 95) if i % 70 else 13 for i in range(length))
                source = os.path.join(self.dir, f"source-{length}.txt")
                target = os.path.join(self.dir, f"target-{length}.txt")
                with open(source, "wb") as f:
                    f.write(text)
                ours, theirs, err_send, err_receive = run_pair([ZQXFER, "send", "-a", source],
                                                               [ZQXFER, "receive", "-a", target])
                self.assertEqual((ours, theirs), (0, 0), err_send + err_receive)
                with open(target, "rb") as f:
                    got = f.read()
                slots = len(text) // 128 + 1
                self.assertEqual(len(got), slots * 128)
                self.assertEqual(got[:len(text)], text)
                self.assertEqual(set(got[len(text):]), {0x1A})

    def test_sender_gone_before_ctrl_z(self):
        target = os.path.join(self.dir, "cut.txt")
        receiver = subprocess.Popen([ZQXFER, "receive", "-a", target], stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        receiver.communicate(b"no end marker", timeout=30)
        self.assertNotEqual(receiver.returncode, 0)
        self.assertFalse(os.path.exists(target))


if __name__ == "__main__":
    unittest.main()
