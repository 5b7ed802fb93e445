#!/usr/bin/env python3
"""Time of USERMIG converting CALLERS callers (default 10 000), each with a password, from an old
128-byte user file. Target: 10 000 callers in under 30 s.

    bench/usermig_callers.py [CALLERS]      (after scripts/build release)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
bin_dir = os.path.abspath(os.environ.get("ZQ_BIN_DIR", os.path.join(here, "..", "build", "bin")))
callers = int(sys.argv[1]) if len(sys.argv) > 1 else 10000


def old_record(number):
    record = bytearray(128)
    name = f"CALLER {number:05d}".encode()
    record[0:len(name)] = name
    date = b"Mon Oct 28 22:10:00 1991"
    record[30:30 + len(date)] = date
    password = f"PW{number:05d}".encode()
    record[62:62 + len(password)] = password
    record[76] = 5
    return bytes(record)


folder = tempfile.mkdtemp(prefix="zqbbs-usermig-")
try:
    old = os.path.join(folder, "USERS.OLD")
    with open(old, "wb") as f:
        f.write(b"".join(old_record(n) for n in range(callers)))
    start = time.monotonic()
    done = subprocess.run([os.path.join(bin_dir, "usermig"), old, os.path.join(folder, "USERS.BBS")],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"usermig failed ({done.returncode}): {done.stderr.decode()}")
    size = os.path.getsize(os.path.join(folder, "USERS.BBS"))
    print(f"usermig: {callers} callers in {seconds:.1f} s on {os.cpu_count()} cores "
          f"({seconds / callers * 1000:.2f} ms per caller, {size} bytes written)")
finally:
    shutil.rmtree(folder, ignore_errors=True)
