"""LAN chat between two machines on loopback: two boards, each with its own communications area
and UDP port, list each other as peers; a line typed on one appears on the other with the
caller's prefix, and datagrams from an address that is not a peer, or signed with another key,
are dropped."""
import hashlib
import hmac
import os
import socket
import struct
import unittest

from test_chat import TelnetNode, log_on
from zqtest import Board

KEY = b"a shared secret of the board's machines"


def free_port_udp():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def datagram(text, key, sequence=1, area=6):
    line = bytes([area + 1]) + text.encode("latin-1")
    line = line.ljust(81, b"\0")[:80] + b"\0"
    body = b"ZQLC" + bytes([1, area]) + struct.pack("<II", 99, sequence) + line
    return body + hmac.new(key, body, hashlib.sha256).digest()


def enter_lan_chat(caller):
    caller.send("@\r")
    caller.expect_exact("Enter 'P' to Select the Single System \"Party Line\" Chat Mode,")
    caller.expect_exact("Select Option: ")
    caller.send("l\r")
    caller.expect_exact("Do You Wish to Proceed (Y/n)? ")
    caller.send("\r")
    caller.expect_exact("A: Main Menu Chat Area (Default)")
    caller.expect_exact("Enter Chat Area (Depress [Enter] for Default):  ")
    caller.send("\r")
    caller.expect_exact("Chat Area \"ZQ-BBS Main\" Selected")
    caller.expect_exact("           Added")
    caller.expect_exact("Depress [Enter] to Begin ")
    caller.send("\r")


class LanChat(unittest.TestCase):
    def setUp(self):
        self.ports = [free_port_udp(), free_port_udp()]
        self.boards = [Board(write_config=False), Board(write_config=False)]
        key_file = os.path.join(self.boards[0].dir, "LAN.KEY")
        with open(key_file, "wb") as f:
            f.write(KEY)
        os.chmod(key_file, 0o600)
        self.nodes = []
        for board, own, peer in zip(self.boards, self.ports, reversed(self.ports)):
            self.nodes.append(TelnetNode(board, 2, lines={"allow_lan_chat": "Y"},
                                         ZQBBS_LAN=f"127.0.0.1:{own}", ZQBBS_LAN_PEERS=f"127.0.0.1:{peer}",
                                         ZQBBS_LAN_KEY=key_file))
        for node in self.nodes:
            self.assertTrue(node.wait_until_waiting(), "a node never reached its waiting screen")

    def tearDown(self):
        for node in self.nodes:
            node.stop()
        for board in self.boards:
            board.cleanup()

    def test_lines_cross_between_machines(self):
        ann = log_on(self.nodes[0], "ann lee")
        bob = log_on(self.nodes[1], "bob ray")
        enter_lan_chat(ann)
        enter_lan_chat(bob)

        # Not from a peer, and from the peer's address with another key: neither is shown.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as stranger:
            stranger.sendto(datagram("EVE>  from a stranger", KEY), ("127.0.0.1", self.ports[1]))
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as forger:
            forger.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
            forger.bind(("127.0.0.1", self.ports[0]))
            forger.sendto(datagram("EVE>  with a wrong key", b"not the key"), ("127.0.0.1", self.ports[1]))

        ann.send("hello from the first board\r")
        bob.expect_exact("ANN>  hello from the first board")
        ann.expect_exact("ANN>  hello from the first board")   # the own machine gets it too
        bob.send("and back from the second\r")
        ann.expect_exact("BOB>  and back from the second")
        self.assertNotIn("EVE>", bob.before + ann.before)

        # The sysop at the first board's console types too, under its own prefix.
        self.nodes[0].press(b"the sysop here\r")
        bob.expect_exact("SYSOP>  the sysop here")

        ann.send("//quit")
        bob.expect_exact("ANN>  This Caller has Left the Conference")
        ann.expect_exact("Depress [Enter]")
        ann.send("\r")
        ann.expect_exact("> ")
        self.assertNotIn("EVE>", bob.before)
        bob.send("//QUIT")
        bob.expect_exact("Depress [Enter]")
        bob.send("\r")
        bob.expect_exact("> ")
        ann.close()
        bob.close()


if __name__ == "__main__":
    unittest.main()
