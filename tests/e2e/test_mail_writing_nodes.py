"""Two nodes writing into one section at once, each caller waiting out the other's lock, and a
node killed while it saves: every message keeps its own number and the section stays readable."""
import signal
import struct
import threading
import time
import unittest

from callers import SocketCaller, log_off, log_on
from test_mail import Caller
from test_mail_writing import EDIT_PROMPT, PORT, SECTION_PROMPT, WritingBoard, walk


class ConcurrentWriting(WritingBoard):
    EACH = 500

    def write_many(self, port, name, count, failures):
        """Logs on and writes count messages into section 1, waiting out the other node's lock."""
        caller = None
        try:
            # A socket caller: a thousand messages go faster without a telnet program between.
            caller = SocketCaller(port, telnet=True)
            log_on(caller, name.lower(), "secret")
            caller.answer("> ", "x")   # expert: no menus between messages
            for sequence in range(count):
                caller.answer("> ", "e")
                caller.answer(SECTION_PROMPT, "1")
                while caller.expect("Section 1: General Mail", "Currently Locked", timeout=60) == 1:
                    caller.answer(SECTION_PROMPT, "1")
                # Each answer waits for its prompt: keys typed during output are dropped.
                for prompt, answer in (("Who to (Depress [Enter] for All)? ", ""), ("Subject: ", f"{name} {sequence}"),
                                       ("Is this OK (Y/N/Abort)? ", "y"), ("(y/N)? ", ""),
                                       (" 1: ", f"{name} wrote {sequence}"), (" 2: ", ""), ("Menu? ", "s")):
                    caller.answer(prompt, answer)
                caller.expect("Writing Message")
            if not log_off(caller):
                failures.append(f"{name}: the node kept the line")
        except Exception as error:   # reported by the test thread
            failures.append(f"{name}: {error!r}")
        finally:
            if caller is not None:
                caller.close()

    def test_two_nodes_writing_at_once_give_every_message_its_own_number(self):
        self.start_node(2, 1, PORT)
        self.start_node(3, 2, PORT + 1)
        failures = []
        writers = [threading.Thread(target=self.write_many, args=(port, name, self.EACH, failures))
                   for port, name in ((PORT, "ALICE A"), (PORT + 1, "BOB B"))]
        for writer in writers:
            writer.start()
        for writer in writers:
            writer.join()
        self.assertEqual(failures, [])

        data = self.section(1)
        messages = walk(data)
        total = 2 * self.EACH
        self.assertEqual(struct.unpack_from("<ii", data, 0), (total, total))
        self.assertEqual(len(messages), total)
        self.assertEqual(messages[-1][0] + 256 + len(messages[-1][2]), len(data), "the chain ends at the file's end")
        previous = 0
        written = set()
        for index, (offset, header, body) in enumerate(messages):
            number, = struct.unpack_from("<i", header, 0)
            self.assertEqual(number, index + 1, "numbers unique and rising")
            self.assertEqual(struct.unpack_from("<i", header, 208)[0], previous)
            previous = offset
            written.add(body.decode())
        for name in ("ALICE A", "BOB B"):
            for sequence in range(self.EACH):
                self.assertIn(f"{name} wrote {sequence}\r", written)

    def test_a_node_killed_while_saving_leaves_a_readable_section_and_no_used_number(self):
        lines = "\r".join(f"line {i:03d} {'x' * 60}" for i in range(90)) + "\r"
        for attempt in range(4):
            node = self.start_node(2, 1, PORT + 10 + attempt)
            alice = Caller(PORT + 10 + attempt)
            alice.log_on("alice a", "n")
            alice.command("x")
            alice.answer("> ", "e")
            alice.answer(SECTION_PROMPT, "1")
            alice.answer("Who to (Depress [Enter] for All)? ", "")
            alice.answer("Subject: ", f"killed {attempt}")
            alice.answer("Is this OK (Y/N/Abort)? ", "y")
            alice.answer("(y/N)? ", "")
            # Only the short line prompts come between the lines: they may be typed ahead.
            alice.answer(" 1: ", lines)
            alice.answer(EDIT_PROMPT, "s")
            alice.expect("Writing")
            time.sleep(attempt * 0.002)
            node.send_signal(signal.SIGKILL)
            node.wait(timeout=30)
            alice.close()

            # What the file holds is whole: its chain walks to the end and every number is new.
            messages = walk(self.section(1))
            numbers = [struct.unpack_from("<i", header, 0)[0] for _, header, _ in messages]
            self.assertEqual(numbers, sorted(set(numbers)))
            for _, header, body in messages:
                self.assertEqual(struct.unpack_from("<H", header, 212)[0], len(body))

        node = self.start_node(2, 1, PORT)
        bob = Caller(PORT)
        bob.log_on("bob b", "n")
        self.header_to(bob, 1, "", "After")
        bob.answer("Is this OK (Y/N/Abort)? ", "y")
        bob.answer("Do You Want to Use the ANSI Editor (y/N)? ", "")
        bob.answer(" 1: ", "Still here.")
        bob.answer(" 2: ", "")
        bob.answer(EDIT_PROMPT, "s")
        bob.expect("Command: ")
        bob.log_off()
        data = self.section(1)
        messages = walk(data)
        self.assertEqual(messages[-1][0] + 256 + len(messages[-1][2]), len(data))
        numbers = [struct.unpack_from("<i", header, 0)[0] for _, header, _ in messages]
        self.assertEqual(numbers, sorted(set(numbers)), "the next entry got an unused number")
        self.assertEqual(messages[-1][2], b"Still here.\r")
        self.assertEqual(struct.unpack_from("<i", data, 0)[0], numbers[-1])


if __name__ == "__main__":
    unittest.main()
