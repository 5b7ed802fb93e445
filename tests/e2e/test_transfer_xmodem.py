"""Xmodem checksum, CRC and 1K between zqxfer and the lrzsz programs, both directions. The helpers
that run two transfer programs against each other over a socket pair live here too."""
import os
import shutil
import socket
import subprocess
import tempfile
import unittest

BIN = os.environ.get("ZQ_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
ZQXFER = os.path.join(BIN, "zqxfer")


def run_pair(first, second, cwd_first=None, cwd_second=None, timeout=120):
    """Returns (first exit status, second exit status, first stderr, second stderr)."""
    one, two = socket.socketpair()
    a = subprocess.Popen(first, stdin=one, stdout=one, stderr=subprocess.PIPE, cwd=cwd_first)
    b = subprocess.Popen(second, stdin=two, stdout=two, stderr=subprocess.PIPE, cwd=cwd_second)
    one.close()
    two.close()
    try:
        err_a = a.communicate(timeout=timeout)[1]
        err_b = b.communicate(timeout=timeout)[1]
    finally:
        for p in (a, b):
            if p.poll() is None:
                p.kill()
                p.wait()
    return a.returncode, b.returncode, err_a, err_b


def sample_files():
    """Name -> contents: the bytes a line is most likely to mangle, random data, edge lengths."""
    special = bytes([0x18, 0x11, 0x13, 0x0D, 0xFF, 0x00, 0x40, 0x0D, 0xC0, 0x0D, 0x90, 0x91, 0x93, 0x7F]) * 150
    return {
        "random.bin": os.urandom(3000),
        "special.bin": special,
        "exact.bin": os.urandom(2048),
        "empty.bin": b"",
    }


def scratch():
    return tempfile.mkdtemp(prefix="zqxfer-e2e-")


# zqxfer option, block size, the sx / rx options that pair with it.
MODES = [("-x", 128, [], []), ("-c", 128, [], ["-c"]), ("-k", 1024, ["-k"], ["-c"])]


@unittest.skipUnless(shutil.which("sx") and shutil.which("rx"), "lrzsz not installed")
class XmodemAgainstLrzsz(unittest.TestCase):
    def setUp(self):
        self.dir = scratch()
        self.files = sample_files()
        for name, data in self.files.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def check_padded(self, data, path, block_size):
        with open(path, "rb") as f:
            got = f.read()
        self.assertEqual(got[:len(data)], data)
        self.assertEqual(len(got) % block_size, 0)
        self.assertLess(len(got) - len(data), block_size)
        self.assertEqual(set(got[len(data):]) - {0x1A}, set())

    def test_send_to_rx(self):
        for option, block, _, rx_options in MODES:
            for name, data in self.files.items():
                with self.subTest(mode=option, file=name):
                    out = f"rx{option}-{name}"
                    # rx takes only names in its working folder.
                    ours, theirs, err, _ = run_pair([ZQXFER, "send", option, os.path.join(self.dir, name)],
                                                    ["rx", "-q"] + rx_options + [out], cwd_second=self.dir)
                    self.assertEqual((ours, theirs), (0, 0), err)
                    self.check_padded(data, os.path.join(self.dir, out), block)

    def test_receive_from_sx(self):
        for option, block, sx_options, _ in MODES:
            for name, data in self.files.items():
                with self.subTest(mode=option, file=name):
                    out = os.path.join(self.dir, f"zq{option}-{name}")
                    theirs, ours, _, err = run_pair(["sx", "-q"] + sx_options + [os.path.join(self.dir, name)],
                                                    [ZQXFER, "receive", option, out])
                    self.assertEqual((theirs, ours), (0, 0), err)
                    self.check_padded(data, out, 128)

    def test_receive_never_replaces_a_file(self):
        out = os.path.join(self.dir, "random.bin")
        theirs, ours, _, _ = run_pair(["sx", "-q", os.path.join(self.dir, "exact.bin")],
                                      [ZQXFER, "receive", "-c", "-w", "2", out], timeout=60)
        self.assertNotEqual(ours, 0)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), self.files["random.bin"])


if __name__ == "__main__":
    unittest.main()
