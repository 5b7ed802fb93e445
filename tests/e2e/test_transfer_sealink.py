"""SeaLink between two zqxfer processes (batches, names the receiver must not take, files it must
not replace) and from zqxfer to rx, which takes SeaLink blocks as plain Xmodem."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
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

    def test_signal_leaves_no_temporary_file(self):
        big = os.path.join(self.source, "big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(8 * 1024 * 1024))
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                one, two = socket.socketpair()
                sender = subprocess.Popen([ZQXFER, "send", "-s", big], stdin=one, stdout=one,
                                          stderr=subprocess.DEVNULL)
                receiver = subprocess.Popen([ZQXFER, "receive", "-s", self.target], stdin=two, stdout=two,
                                            stderr=subprocess.DEVNULL)
                one.close()
                two.close()
                try:
                    deadline = time.monotonic() + 30
                    while time.monotonic() < deadline:
                        temporaries = [n for n in os.listdir(self.target) if n.startswith("-ZQ")]
                        if temporaries and os.path.getsize(os.path.join(self.target, temporaries[0])) > 0:
                            break
                        time.sleep(0.02)
                    self.assertTrue(temporaries, "the receive started")
                    receiver.send_signal(sig)
                    self.assertNotEqual(receiver.wait(timeout=20), 0)
                    self.assertEqual(os.listdir(self.target), [])
                finally:
                    for p in (sender, receiver):
                        if p.poll() is None:
                            p.kill()
                        p.wait()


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
