"""A disk fault that the node cannot get past: the caller and the sysop get the report, the caller
log its entries, the caller is hung up and the node halts without using the processor until SIGTERM
ends it with code 97."""
import os
import time
import unittest

from listening_node import ListeningNode
from zqtest import wait_for


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])   # utime + stime


class CriticalErrorHalt(unittest.TestCase):
    def test_device_fault_reports_hangs_up_and_halts(self):
        node = ListeningNode({"board_name": "Test Board", "max_baud_rate": "9600"})
        try:
            # Reading the node's own memory map at offset 0 is a real EIO from the host.
            os.symlink("/proc/self/mem", node.board.path("drive_c/ZQ-BBS/TEXT/WELCOME"))
            self.assertTrue(node.wait_until_waiting())
            line = node.call()
            line.send("n\r")
            line.expect("A System Error has occurred and the operation you are engaged in has been")
            line.expect("Interrupt 24 reported: ", "General Failure")
            line.expect("Extended Error Class: ", "Hardware Failure")
            line.expect("Action recommended by DOS: ", "Clean up and Exit Program")
            line.expect("DOS reports that the error is disk related.")
            line.expect("the connection and exit.  Since the true nature of the problem is not")
            line.expect("Press [Enter]")
            line.send("\r")
            self.assertTrue(line.until_closed())

            pid = node.process.pid
            self.assertTrue(wait_for(lambda: any("Clean up and Exit Program" in row for row in node.rows())))
            before = cpu_ticks(pid)
            time.sleep(2)
            self.assertIsNone(node.process.poll())
            self.assertLessEqual(cpu_ticks(pid) - before, 2)   # 2 s halted: at most a few ticks

            with open(node.board.path("drive_c/ZQ-BBS/COMLOG1.BBS"), "rb") as f:
                log = f.read().decode("latin-1")
            self.assertIn(" 2 Interrupt 24 reported: General Failure\r\n", log)
            self.assertIn(" 2 Action recommended by DOS: Clean up and Exit Program\r\n", log)

            code, out, _ = node.stop()
            self.assertEqual(code, 97)
            self.assertIn("Abnormal Shutdown - Code 97", out)
        finally:
            if node.process.poll() is None:
                node.process.kill()
            node.board.cleanup()


if __name__ == "__main__":
    unittest.main()
