#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Drives the terminal display over a slow link: the program runs in a
pseudo-terminal whose far end reads everything it writes at once into a queue
without bound, as sshd and the network would, and shows it at a fixed byte
rate after a delay, answering the device-attributes query when it shows it;
the answers and keys take the same delay back. Right is held for three
seconds on a rising sweep, whose pages grow denser, and so its frames longer,
as the key is held; then Esc or Ctrl-C. The final page must be shown soon
after the key is let go, not after a backlog of frames has crawled through;
and no answer may reach the shell: none may still be on its way or unread
when the program has ended. The links and modes run side by side, each in a
process and on a link of its own.

Usage: e2e_slow_link.py TONPLOT [unittest arguments, such as -k NAME]
"""

import bisect
import collections
import concurrent.futures
import os
import re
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
# A frame as the far end sees it: up to its end, with the query after it.
FRAME = re.compile(re.escape(FRAME_END) + b"(?:" + re.escape(ATTRIBUTES_QUERY) + b")?")
# A held key's auto-repeat.
REPEAT_PER_SECOND = 30
HOLD_SECONDS = 3.0
PAGE = 640
# (name, answer to the attributes query, columns, rows). At 80x24 the texts
# of a sixel frame are terminal text, which the far end's screen reads.
MODES = (("sixel", VT340_ATTRIBUTES, 80, 24), ("symbols", PLAIN_ATTRIBUTES, 100, 34))
# (bytes a second, seconds each way, how soon the final page is due at the
# least): a long round trip over a fast link, and a slow link.
LINKS = ((64000, 0.0, 1.0), (64000, 0.1, 1.0), (64000, 0.3, 1.0), (16000, 0.3, 2.0))
# (the key, the exit status it ends with).
ENDS = ((b"\x1b", 0), (b"\x03", 255))
# What the machine may add to the final page's way: reading the key, drawing
# and encoding the page, the relay's steps.
SLACK_SECONDS = 0.15
# Cases run side by side; more would load the machine the timing is measured on.
PARALLEL_RUNS = 8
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
            # A sixel image comes in many pieces: each look for its end is a
            # search over the whole image so far, so it is done by find.
            ends = [found + len(mark) for mark in (b"\x07", b"\x1b\\")
                    if (found := data.find(mark, start + 2)) >= 0]
            return min(ends, default=None)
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
        # (bytes shown so far, when), one entry per step; (bytes the program
        # had written so far, when), one entry per read.
        self.steps = [(0, time.monotonic())]
        self.written = [(0, time.monotonic())]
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
                self.written.append((self.written[-1][0] + len(data), time.monotonic()))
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

    def on_the_link(self):
        """True while anything is on its way either way or not yet shown."""
        return bool(self.outbound or self.queued or self.inbound or self.answer_tail)

    def left_for_the_shell(self):
        """After the program has ended: lets everything on the link arrive,
        and returns what the shell would read: the answers that arrived after
        the end, and the bytes left unread in the terminal."""
        self.until(lambda: self.ended_at is not None, "the program to end", 10.0)
        # A moment for the relay to read the program's last bytes.
        drained = self.ended_at + 0.1
        self.until(lambda: time.monotonic() >= drained and not self.on_the_link(),
                   "the link to empty")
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


def bytes_by(records, when):
    """The count of a record of (bytes so far, when) at the given time."""
    return records[bisect.bisect_right(records, when, key=lambda record: record[1]) - 1][0]


def start(tonplot, wav, bytes_per_second, attributes, cols, rows, delay):
    """The program over the link, its first page shown; the caller closes both."""
    run = PtyRun([tonplot, wav], cols=cols, rows=rows)
    relay = Relay(run, bytes_per_second, attributes, cols, rows, delay)
    relay.until(lambda: b"Press ENTER" in relay.shown, "the prompt")
    relay.send(b"\r")
    relay.until(lambda: relay.shown.count(FRAME_END) >= 1, "the first page")
    return run, relay


# A held key's run: the seconds from the last key until the final page's
# status was shown, and the least that can be (the floor); the bytes of the
# hold's first frame, of its final one and of the frame on its way when the
# last key arrived; whether the frames were sixel images; the exit status and
# what was left for the shell.
Held = collections.namedtuple(
    "Held", "seconds floor first_frame final_frame current_frame sixel status left")


def hold_right(tonplot, wav, bytes_per_second, attributes, cols, rows, delay, end):
    """Holds Right for three seconds, then presses the key end once the final
    page's status is shown, as a user would: the rest of the frame and the
    query after it are still to be shown, so the program ends owed its
    answer."""
    run, relay = start(tonplot, wav, bytes_per_second, attributes, cols, rows, delay)
    try:
        hold_from = len(relay.shown)
        keys = int(HOLD_SECONDS * REPEAT_PER_SECOND)
        relay.watched = " Position: %d/" % (keys * PAGE)
        began = time.monotonic()
        for number in range(keys):
            relay.until(lambda: time.monotonic() >= began + number / REPEAT_PER_SECOND, "a key")
            relay.send(RIGHT)
        # The key leaves the far end now and arrives a delay later.
        last_key = time.monotonic()
        relay.until(lambda: relay.watched_at is not None, "the final page's status")
        relay.send(end)
        left = relay.left_for_the_shell()
    finally:
        relay.close()
        if run.proc.poll() is None:
            run.proc.kill()
        run.proc.wait()
        run.close()
    shown = bytes(relay.shown)
    ends = [match.end() for match in FRAME.finditer(shown)]
    frames = [(frame_start, frame_end) for frame_start, frame_end in zip([0] + ends, ends)
              if frame_start >= hold_from]
    final_shown = bytes_by(relay.steps, relay.watched_at)
    final = next(frame for frame in frames if frame[1] >= final_shown)
    frames = frames[:frames.index(final) + 1]
    # The frame on its way when the last key arrived, which the final one
    # follows: the first not yet wholly shown, if the program had begun it.
    arrived = last_key + delay
    shown_then, written_then = bytes_by(relay.steps, arrived), bytes_by(relay.written, arrived)
    current = next((frame for frame in frames
                    if frame[1] > shown_then and frame[0] < written_then), (0, 0))
    current_bytes, final_bytes = current[1] - current[0], final[1] - final[0]
    floor = 2 * delay + (current_bytes + final_bytes) / bytes_per_second
    return Held(relay.watched_at - last_key, floor, frames[0][1] - frames[0][0], final_bytes,
                current_bytes, SIXEL_START in shown[hold_from:final[1]], run.proc.returncode,
                left)


class SlowLink(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tonplot-slow-link-")
        # Longer than the held key pages through.
        cls.wav = wavs.write(cls.dir, "SWEEP.WAV",
                             wavs.wav_bytes(wavs.sweep(30, 8000, 100, 3000, 1, 5), rate=8000))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def test_a_held_key_then_esc_or_ctrl_c(self):
        """The final page soon after the key is let go: within 1 s at
        64 KB/s and 2 s at 16 KB/s, or, where the link allows no less, the
        key's way to the program, the rest of the frame on its way then, the
        final frame and its way back; sixel kept although at 300 ms the first
        answer comes after the open stopped waiting for it; and whichever way
        out, nothing for the shell."""
        cases = [mode + link + end for mode in MODES for link in LINKS for end in ENDS]
        with concurrent.futures.ProcessPoolExecutor(PARALLEL_RUNS) as pool:
            runs = [pool.submit(hold_right, harness.TONPLOT, self.wav, rate, attributes, cols,
                                rows, delay, key)
                    for _, attributes, cols, rows, rate, delay, _, key, _ in cases]
            for (name, _, cols, rows, rate, delay, soon, key, status), run in zip(cases, runs):
                with self.subTest(mode=name, rate=rate, delay=delay, key=key):
                    held = run.result()
                    print("\n%s %dx%d, %d B/s, %d ms each way, %r: final page shown %.2f s after "
                          "the last key, floor %.2f s (frame on its way %d B, final %d B, the "
                          "hold's first %d B); status %d; left for the shell %r"
                          % (name, cols, rows, rate, delay * 1000, key, held.seconds, held.floor,
                             held.current_frame, held.final_frame, held.first_frame,
                             held.status, held.left), file=sys.stderr)
                    self.assertEqual(held.left, b"", "left for the shell")
                    self.assertEqual(held.status, status)
                    self.assertEqual(held.sixel, name == "sixel", "frames drawn as sixel")
                    self.assertLessEqual(held.seconds, max(soon, held.floor) + SLACK_SECONDS,
                                         "seconds from the last key to the final page")

    def test_over_a_long_trip_the_mouse_moves_are_not_reported(self):
        """100 ms each way: the wheel and presses are reported, but not every
        move, whose reports could pile up on the link; a notch pages, and
        nothing is left for the shell."""
        run, relay = start(harness.TONPLOT, self.wav, 64000, PLAIN_ATTRIBUTES, 100, 34, 0.1)
        self.addCleanup(run.close)
        self.addCleanup(relay.close)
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
