#!/usr/bin/env python3
"""A door program for the end-to-end tests. On its terminal it shows its arguments and the drop
files it found (name, mode, bytes in hex), then echoes every key until "q". Run with one
argument (the node number, as a restart loop runs exit-mode doors) it writes the same report to
DOOR-RAN.TXT, and talks to the caller when its input is a terminal (the line daemon's). ZQ_DOOR_FOLDER is the board's directory;
ZQ_DOOR_IGNORE_HUP makes it outlive a hang-up."""
import os
import signal
import sys


def report(node):
    lines = ["ARGS " + "|".join(sys.argv)]
    for pattern in ("DOOR%02d.SYS", "ZQINFO%02d.INF"):
        path = os.path.join(os.environ["ZQ_DOOR_FOLDER"], pattern % node)
        try:
            with open(path, "rb") as f:
                data = f.read()
            lines.append(f"FILE {pattern % node} {os.stat(path).st_mode & 0o777:o} {data.hex()}")
        except OSError:
            lines.append(f"FILE {pattern % node} missing")
    return "".join(line + "\r\n" for line in lines)


def main():
    if os.environ.get("ZQ_DOOR_IGNORE_HUP"):
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
    if len(sys.argv) == 2:
        with open("DOOR-RAN.TXT", "w") as f:
            f.write(report(int(sys.argv[1])))
        if os.isatty(0):
            # The line daemon kept the call: the caller is on this terminal.
            os.write(1, b"EXIT DOOR, press a key\r\n")
            os.write(1, b"KEY[" + os.read(0, 1) + b"]\r\n")
        return 0
    os.write(1, ("DOOR START\r\n" + report(int(sys.argv[7])) + "Press keys, q to leave\r\n").encode("latin-1"))
    while True:
        key = os.read(0, 1)
        if not key:
            break
        os.write(1, b"KEY[" + key + b"]\r\n")
        if key == b"q":
            break
    os.write(1, b"DOOR DONE\r\n")
    return 3


if __name__ == "__main__":
    sys.exit(main())
