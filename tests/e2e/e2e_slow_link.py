#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Drives the terminal display over a slow link: the program runs in a
pseudo-terminal whose far end reads everything it writes at once, as sshd and
the network would, and shows it at a fixed byte rate after a delay, answering
the device-attributes query only once it has shown everything before it; the
answers and keys take the same delay back. A key is held for three seconds;
the final page must be shown soon after it is let go, not after a backlog of
frames has crawled through; and after Esc or Ctrl-C no answer may reach the
shell: none may still be on its way or unread when the program has ended.

Usage: e2e_slow_link.py TONPLOT [unittest arguments, such as -k NAME]
"""

import bisect
import os
import random
import select
import shutil
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import wavs  # noqa: E402
from harness.ptyrun import PtyRun  # noqa: E402

ATTRIBUTES_QUERY = b"\x1b[c"
# What xterm -ti vt340 answers (sixel among the attributes), and a terminal
# without sixel.
VT340_ATTRIBUTES = b"\x1b[?63;4c"
PLAIN_ATTRIBUTES = b"\x1b[?62;22c"
RIGHT = b"\x1b[C"
SIXEL_START = b"\x1bP"
FRAME_END = b"\x1b[?2026l"
# A held key's auto-repeat.
REPEAT_PER_SECOND = 30
HOLD_SECONDS = 3.0
PAGE = 640
# Longer than the held key pages through.
SAMPLES = 80000
# How long the far end shows nothing more before the run counts as settled:
# longer than the program waits for a lost answer.
SETTLED_SECONDS = 3.0
GIVE_UP_SECONDS = 60.0


class Screen:
    """Just enough of a terminal to read its text back: cursor positioning,
    line ends, erasing and characters. Every other sequence (colours, sixel
    and kitty images, modes) is passed over. The program sends only the cells
    that changed, so the text on screen is the only place a page's status
    line stands whole."""

    def __init__(self, cols, rows):
        self.cols, self.rows = cols, rows
        self.cells = [[" "] * cols for _ in range(rows)]
        self.row = self.col = 0
        self.pending = b""

    @staticmethod
    def sequence_end(data, start):
        """The end of the escape sequence at start; None while it is unfinished."""
        if start + 1 >= len(data):
            return None
        kind = data[start + 1]
        if kind == ord("["):
            for end in range(start + 2, len(data)):
                if 0x40 <= data[end] <= 0x7E:
                    return end + 1
            return None
        if kind in b"]P_":
            for end in range(start + 2, len(data)):
                if data[end] == 0x07:
                    return end + 1
                if data[end] == 0x1B and end + 1 < len(data) and data[end + 1] == ord("\\"):
                    return end + 2
            return None
        return start + 2

    def control(self, sequence):
        if not sequence.startswith(b"\x1b[") or b"?" in sequence:
            return
        final = chr(sequence[-1])
        numbers = [int(n) if n else 0 for n in sequence[2:-1].decode().split(";")]
        if final == "H":
            row, col = (numbers + [1, 1])[:2]
            self.row, self.col = max(row, 1) - 1, max(col, 1) - 1
        elif final == "C":
            self.col += max(numbers[0], 1)
        elif final == "J" and numbers[0] == 2:
            self.cells = [[" "] * self.cols for _ in range(self.rows)]
        elif final == "K" and self.row < self.rows:
            self.cells[self.row][self.col:] = [" "] * max(self.cols - self.col, 0)

    def feed(self, data):
        data = self.pending + bytes(data)
        self.pending = b""
        i = 0
        while i < len(data):
            byte = data[i]
            if byte == 0x1B:
                end = self.sequence_end(data, i)
                if end is None:
                    self.pending = data[i:]
                    return
                self.control(data[i:end])
                i = end
                continue
            if byte == 0x0D:
                self.col = 0
            elif byte == 0x0A:
                self.row = min(self.row + 1, self.rows - 1)
            if byte < 0x20:
                i += 1
                continue
            size = 1 if byte < 0xC0 else 2 if byte < 0xE0 else 3 if byte < 0xF0 else 4
            if i + size > len(data):
                self.pending = data[i:]
                return
            if self.row < self.rows and self.col < self.cols:
                self.cells[self.row][self.col] = data[i:i + size].decode(errors="replace")
            self.col += 1
            i += size

    def shows(self, text):
        return any(text in "".join(row) for row in self.cells)


class Relay:
    """The far end of a slow link on the master side of the program's
    pseudo-terminal."""

    def __init__(self, run, bytes_per_second, attributes, cols, rows, delay=0.0):
        self.run = run
        # Each way: (when it arrives, bytes), in order.
        self.delay = delay
        self.outbound = []
        self.inbound = []
        # When the program ended, and the answers that arrived after it.
        self.ended_at = None
        self.late_answers = b""
        # The terminal's own end, as the shell has it open: what is left
        # unread there after the end, the shell would read as typed input.
        terminal = os.readlink("/proc/%d/fd/0" % run.proc.pid)
        self.shell_end = os.open(terminal, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.screen = Screen(cols, rows)
        # A text to look out for on the screen, and when it was first shown.
        self.watched = None
        self.watched_at = None
        self.rate = bytes_per_second
        self.attributes = attributes
        self.queued = bytearray()
        self.shown = bytearray()
        # (bytes shown so far, when), one entry per step.
        self.steps = [(0, time.monotonic())]
        self.credit = 0.0
        # Each answer is sent in two pieces, a step apart, so that it arrives
        # split across reads now and then.
        self.answer_tail = b""
        os.set_blocking(run.master, False)

    def deliver(self, now):
        """Moves what has crossed the link: the program's bytes to the far
        end's queue, the far end's answers and keys to the program."""
        while self.outbound and self.outbound[0][0] <= now:
            self.queued += self.outbound.pop(0)[1]
        while self.inbound and self.inbound[0][0] <= now:
            data = self.inbound.pop(0)[1]
            if self.ended_at is not None:
                self.late_answers += data
            os.write(self.run.master, data)

    def to_program(self, data):
        if data:
            self.inbound.append((time.monotonic() + self.delay, bytes(data)))

    def step(self, timeout=0.002):
        """Reads what the program wrote, shows what the rate allows since the
        last step and answers the queries among it."""
        ready, _, _ = select.select([self.run.master], [], [], timeout)
        if ready:
            try:
                data = os.read(self.run.master, 1 << 20)
                self.outbound.append((time.monotonic() + self.delay, data))
            except OSError:
                pass  # the program has ended
        if self.ended_at is None and self.run.proc.poll() is not None:
            self.ended_at = time.monotonic()
        self.deliver(time.monotonic())
        if self.answer_tail:
            self.to_program(self.answer_tail)
            self.answer_tail = b""
        now = time.monotonic()
        self.credit += (now - self.steps[-1][1]) * self.rate
        count = min(int(self.credit), len(self.queued))
        self.credit -= count
        if not self.queued:
            self.credit = 0.0  # an idle link saves up no speed
        if count:
            start = max(len(self.shown) - len(ATTRIBUTES_QUERY) + 1, 0)
            self.shown += self.queued[:count]
            self.screen.feed(self.queued[:count])
            if self.watched and self.watched_at is None and self.screen.shows(self.watched):
                self.watched_at = now
            del self.queued[:count]
            answers = self.attributes * self.shown.count(ATTRIBUTES_QUERY, start)
            self.to_program(answers[:4])
            self.answer_tail = answers[4:]
        self.steps.append((len(self.shown), now))

    def until(self, probe, what, timeout=GIVE_UP_SECONDS):
        deadline = time.monotonic() + timeout
        while not probe():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; shown: %r"
                                     % (what, bytes(self.shown[-300:])))
            self.step()

    def send(self, data):
        # A terminal writes its answer whole before the next key.
        self.to_program(self.answer_tail + data)
        self.answer_tail = b""

    def left_for_the_shell(self):
        """After the program has ended: lets everything on the link arrive,
        and returns what the shell would read: the answers that arrived after
        the end, and the bytes left unread in the terminal."""
        self.until(lambda: self.ended_at is not None, "the program to end", 10.0)
        deadline = time.monotonic() + 2 * self.delay + 0.5
        while time.monotonic() < deadline or self.queued or self.outbound or self.inbound:
            self.step()
            if time.monotonic() > deadline + GIVE_UP_SECONDS:
                break
        modes = termios.tcgetattr(self.shell_end)
        modes[3] &= ~termios.ICANON  # a line not ended is read all the same
        termios.tcsetattr(self.shell_end, termios.TCSANOW, modes)
        try:
            unread = os.read(self.shell_end, 1 << 16)
        except BlockingIOError:
            unread = b""
        return self.late_answers + unread

    def close(self):
        os.close(self.shell_end)

    def settled(self):
        """True once the queue is empty and nothing new was shown for a while."""
        if self.queued:
            return False
        index = bisect.bisect_left(self.steps, (len(self.shown), 0.0))
        return time.monotonic() - self.steps[index][1] >= SETTLED_SECONDS


class SlowLink(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tonplot-slow-link-")
        # Noise: every page is a full, different picture, as with real sound.
        rng = random.Random(7)
        noise = bytes(rng.randrange(256) for _ in range(SAMPLES))
        cls.wav = wavs.write(cls.dir, "LONG.WAV", wavs.wav_bytes(noise))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def start(self, bytes_per_second, attributes, cols, rows, delay):
        """The program over the link, its first page shown."""
        run = PtyRun([harness.TONPLOT, self.wav], cols=cols, rows=rows)
        self.addCleanup(run.close)
        relay = Relay(run, bytes_per_second, attributes, cols, rows, delay)
        self.addCleanup(relay.close)
        relay.until(lambda: b"Press ENTER" in relay.shown, "the prompt")
        relay.send(b"\r")
        relay.until(lambda: relay.shown.count(FRAME_END) >= 1, "the first page")
        return run, relay

    def hold_right(self, relay):
        """Holds Right for three seconds; the seconds from the last key until
        the far end has shown the final page's status."""
        keys = int(HOLD_SECONDS * REPEAT_PER_SECOND)
        relay.watched = " Position: %d/" % (keys * PAGE)
        start = time.monotonic()
        for number in range(keys):
            relay.until(lambda: time.monotonic() >= start + number / REPEAT_PER_SECOND, "a key")
            relay.send(RIGHT)
        # The key leaves the far end now and arrives a delay later.
        last_key = time.monotonic()
        relay.until(relay.settled, "the link to settle")
        self.assertIsNotNone(relay.watched_at, "the final page's status was never shown")
        return relay.watched_at - last_key

    def final_page(self, bytes_per_second, attributes, cols, rows, delay=0.0):
        run, relay = self.start(bytes_per_second, attributes, cols, rows, delay)
        sixel_from = len(relay.shown)
        seconds = self.hold_right(relay)
        sixel = SIXEL_START in relay.shown[sixel_from:]
        frames = bytes(relay.shown[sixel_from:]).split(FRAME_END)[:-1]
        frame_seconds = sum(len(frame) for frame in frames) / max(len(frames), 1) / bytes_per_second
        print("\n%d B/s, %d ms each way, %dx%d: final page shown %.2f s after the last key "
              "(%d bytes shown, %.2f s a frame)" % (bytes_per_second, delay * 1000, cols, rows,
                                                   seconds, len(relay.shown), frame_seconds),
              file=sys.stderr)
        relay.send(b"\x1b")
        left = relay.left_for_the_shell()
        self.assertEqual(run.proc.returncode, 0)
        self.assertEqual(left, b"", "left for the shell after Esc")
        return seconds, sixel, frame_seconds

    def test_sixel_at_64_kilobytes_a_second(self):
        self.assertLess(self.final_page(64000, VT340_ATTRIBUTES, 80, 24)[0], 1.5)

    def test_block_symbols_at_32_kilobytes_a_second(self):
        self.assertLess(self.final_page(32000, PLAIN_ATTRIBUTES, 100, 34)[0], 2.5)

    def test_long_round_trips(self):
        """100 and 300 ms each way, at 64 and 16 KB/s: the final page soon
        after the key is let go, sixel kept although the first answer comes
        after the open stopped waiting for it. Soon: within 1 s at 64 KB/s
        and 2 s at 16 KB/s, or, where a frame alone takes longer than that
        allows, no later than the key's and the frame's way over the link
        and the transfer of the final frame and of one frame ahead of it."""
        for delay in (0.1, 0.3):
            for rate, limit in ((64000, 1.0), (16000, 2.0)):
                # At 80x24 the texts of a sixel frame are terminal text, which
                # the far end's screen reads.
                for name, attributes, cols, rows in (("sixel", VT340_ATTRIBUTES, 80, 24),
                                                     ("symbols", PLAIN_ATTRIBUTES, 100, 34)):
                    with self.subTest(delay=delay, rate=rate, mode=name):
                        seconds, sixel, frame = self.final_page(rate, attributes, cols, rows,
                                                                delay)
                        self.assertLessEqual(seconds, max(limit, 2 * delay + 2 * frame + 0.25),
                                             "%.2f s a frame" % frame)
                        self.assertEqual(sixel, name == "sixel", "frames drawn as sixel")

    def test_no_answer_reaches_the_shell(self):
        """Esc and Ctrl-C right after a page change: they reach the program
        while the answer to its frame is still on its way."""
        for delay in (0.1, 0.3):
            for key, status in ((b"\x1b", 0), (b"\x03", 255)):
                for attributes in (VT340_ATTRIBUTES, PLAIN_ATTRIBUTES):
                    with self.subTest(delay=delay, key=key, attributes=attributes):
                        run, relay = self.start(64000, attributes, 100, 34, delay)
                        relay.send(RIGHT)
                        pressed = time.monotonic()
                        relay.until(lambda: time.monotonic() >= pressed + 1 / REPEAT_PER_SECOND,
                                    "the next key")
                        relay.send(key)
                        left = relay.left_for_the_shell()
                        self.assertEqual(run.proc.returncode, status)
                        self.assertEqual(left, b"")


    def test_over_a_long_trip_the_mouse_moves_are_not_reported(self):
        """100 ms each way: the wheel and presses are reported, but not every
        move, whose reports could pile up on the link; a notch pages, and
        nothing is left for the shell."""
        run, relay = self.start(64000, PLAIN_ATTRIBUTES, 100, 34, 0.1)
        self.assertIn(b"\x1b[?1000h\x1b[?1006h", relay.shown)
        self.assertNotIn(b"\x1b[?1003h", relay.shown)
        relay.watched = " Position: %d/" % PAGE
        relay.send(b"\x1b[<65;50;17M")
        relay.until(lambda: relay.watched_at is not None, "the page after a notch")
        relay.send(b"\x1b")
        self.assertEqual(relay.left_for_the_shell(), b"")
        self.assertEqual(run.proc.returncode, 0)


if __name__ == "__main__":
    harness.main()
