"""Zmodem from zqxfer to rz through a relay that flips one byte of one of rz's ZRPOS headers: the
one that starts the data, or one that asks for data again after a line hit on the way to rz.
Whatever byte of the header is hit, the download must go through."""
import os
import selectors
import shutil
import socket
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_transfer_xmodem import ZQXFER, scratch  # noqa: E402

ZRPOS_HEX = b"**\x18B09"
HEADER_LENGTH = 20  # pads, ZDLE, "B", 14 hex digits, CR LF (the XON after it is not needed)
# Offsets in the header: each pad, ZDLE and the format letter (a hit there hides the header, the
# sender hears nothing), the type, a position digit and a check digit (the check fails), CR.
HITS = {"first pad": 0, "second pad": 1, "ZDLE": 2, "format": 3, "type": 5, "position": 8, "check": 16, "CR": 18}


class HitRelay:
    """Carries bytes between the sender and rz. data_hit: the offset in the sender's stream whose
    byte is flipped (0: none); zrpos_index: which of rz's ZRPOS headers is hit (0 the first);
    hit: the offset of the flipped byte in that header."""

    def __init__(self, sender, receiver, data_hit, zrpos_index, hit):
        self.sender, self.receiver = sender, receiver
        self.data_hit, self.zrpos_index, self.hit = data_hit, zrpos_index, hit
        self.sent = 0
        self.zrpos_seen = 0
        self.hits = 0
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def from_receiver(self, data):
        at = 0
        while (at := data.find(ZRPOS_HEX, at)) >= 0:
            if self.zrpos_seen == self.zrpos_index and at + HEADER_LENGTH <= len(data):
                data = data[:at + self.hit] + bytes([data[at + self.hit] ^ 0x01]) + data[at + self.hit + 1:]
                self.hits += 1
            self.zrpos_seen += 1
            at += 1
        return data

    def from_sender(self, data):
        if self.data_hit and self.sent <= self.data_hit < self.sent + len(data):
            i = self.data_hit - self.sent
            data = data[:i] + bytes([data[i] ^ 0x01]) + data[i + 1:]
        self.sent += len(data)
        return data

    def run(self):
        selector = selectors.DefaultSelector()
        selector.register(self.sender, selectors.EVENT_READ, (self.receiver, self.from_sender))
        selector.register(self.receiver, selectors.EVENT_READ, (self.sender, self.from_receiver))
        open_ends = 2
        while open_ends:
            for key, _ in selector.select(timeout=60):
                other, change = key.data
                try:
                    data = key.fileobj.recv(65536)
                    if data:
                        other.sendall(change(data))
                        continue
                    other.shutdown(socket.SHUT_WR)
                except OSError:
                    pass  # a program that gave up closes its end at once
                selector.unregister(key.fileobj)
                open_ends -= 1


@unittest.skipUnless(shutil.which("rz"), "lrzsz not installed")
class ZrposHits(unittest.TestCase):
    def setUp(self):
        self.dir = scratch()
        self.source = os.path.join(self.dir, "hit.bin")
        self.data = os.urandom(400_000)
        with open(self.source, "wb") as f:
            f.write(self.data)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def download(self, data_hit, zrpos_index, hit):
        target = os.path.join(self.dir, f"rz-{data_hit}-{zrpos_index}-{hit}")
        os.makedirs(target)
        ours, relay_ours = socket.socketpair()
        theirs, relay_theirs = socket.socketpair()
        sender = subprocess.Popen([ZQXFER, "send", "-z", "-v", self.source], stdin=ours, stdout=ours,
                                  stderr=subprocess.PIPE)
        receiver = subprocess.Popen(["rz", "-q"], stdin=theirs, stdout=theirs, stderr=subprocess.PIPE, cwd=target)
        ours.close()
        theirs.close()
        relay = HitRelay(relay_ours, relay_theirs, data_hit, zrpos_index, hit)
        try:
            err = sender.communicate(timeout=60)[1]
            receiver.communicate(timeout=60)
        finally:
            for p in (sender, receiver):
                if p.poll() is None:
                    p.kill()
                    p.wait()
        relay.thread.join(timeout=10)
        received = os.path.join(target, "hit.bin")
        got = open(received, "rb").read() if os.path.exists(received) else b""
        return sender.returncode, receiver.returncode, got, relay.hits, err

    def test_download_survives_one_flipped_byte(self):
        # The ZRPOS that answers the offer, and the one rz sends after a data byte was hit.
        for data_hit, zrpos_index in ((0, 0), (150_000, 1)):
            for part, hit in HITS.items():
                with self.subTest(data_hit=data_hit, hit=part):
                    ours, theirs, got, hits, err = self.download(data_hit, zrpos_index, hit)
                    self.assertEqual(hits, 1, "the relay hit the header")
                    self.assertEqual((ours, theirs), (0, 0), err[-2000:])
                    self.assertEqual(got, self.data)


if __name__ == "__main__":
    unittest.main()
