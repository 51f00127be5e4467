#!/usr/bin/env python3
"""Drives the terminal display over a slow link: the program runs in a
pseudo-terminal whose far end reads everything it writes at once, as sshd and
the network would, and shows it at a fixed byte rate, answering the
device-attributes query only once it has shown everything before it. A key
is held for three seconds; the final page must be shown soon after it is let
go, not after a backlog of frames has crawled through.

Usage: e2e_slow_link.py TONPLOT [unittest arguments, such as -k NAME]
"""

import bisect
import os
import random
import select
import shutil
import sys
import tempfile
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


class Relay:
    """The far end of a slow link on the master side of the program's
    pseudo-terminal."""

    def __init__(self, run, bytes_per_second, attributes):
        self.run = run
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

    def step(self, timeout=0.002):
        """Reads what the program wrote, shows what the rate allows since the
        last step and answers the queries among it."""
        ready, _, _ = select.select([self.run.master], [], [], timeout)
        if ready:
            try:
                self.queued += os.read(self.run.master, 1 << 20)
            except OSError:
                pass  # the program has ended
        if self.answer_tail:
            os.write(self.run.master, self.answer_tail)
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
            del self.queued[:count]
            answers = self.attributes * self.shown.count(ATTRIBUTES_QUERY, start)
            os.write(self.run.master, answers[:4])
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
        os.write(self.run.master, self.answer_tail + data)
        self.answer_tail = b""

    def shown_at(self, length):
        """When the first length bytes had all been shown."""
        index = bisect.bisect_left(self.steps, (length, 0.0))
        return self.steps[index][1]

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

    def seconds_to_final_page(self, bytes_per_second, attributes, cols, rows):
        """Holds Right for three seconds over the link; the seconds from the
        last key until the far end has shown the final page's status."""
        run = PtyRun([harness.TONPLOT, self.wav], cols=cols, rows=rows)
        self.addCleanup(run.close)
        relay = Relay(run, bytes_per_second, attributes)
        relay.until(lambda: b"Press ENTER" in relay.shown, "the prompt")
        relay.send(b"\r")
        relay.until(lambda: b"Position: 0/" in relay.shown, "the first page")
        keys = int(HOLD_SECONDS * REPEAT_PER_SECOND)
        start = time.monotonic()
        for number in range(keys):
            relay.until(lambda: time.monotonic() >= start + number / REPEAT_PER_SECOND, "a key")
            relay.send(RIGHT)
        last_key = time.monotonic()
        relay.until(relay.settled, "the link to settle")
        status = b"Position: %d/" % (keys * PAGE)
        end = relay.shown.rfind(status)
        self.assertGreaterEqual(end, 0, "the final page's status was never shown")
        seconds = relay.shown_at(end + len(status)) - last_key
        print("\n%d B/s, %dx%d: final page shown %.2f s after the last key (%d bytes shown)"
              % (bytes_per_second, cols, rows, seconds, len(relay.shown)), file=sys.stderr)
        relay.send(b"\x1b")
        relay.until(lambda: run.proc.poll() is not None, "the program to end", 10.0)
        self.assertEqual(run.proc.returncode, 0)
        return seconds

    def test_sixel_at_64_kilobytes_a_second(self):
        self.assertLess(self.seconds_to_final_page(64000, VT340_ATTRIBUTES, 80, 24), 1.5)

    def test_block_symbols_at_32_kilobytes_a_second(self):
        self.assertLess(self.seconds_to_final_page(32000, PLAIN_ATTRIBUTES, 100, 34), 2.5)


if __name__ == "__main__":
    harness.main()
