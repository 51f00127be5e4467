#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""The CPU work of a frame in each terminal mode, as instructions counted by
valgrind's callgrind, against a yardstick counted the same way in the same
run: zlib deflating the tone page's 640x480 frame once (term_frame_bench's
deflating). An instruction count does not change with the machine's load, so
the figures come out the same on every run.

Two sets of figures: each case of build/bench/term_frame_bench, the encoder
alone, a frame of a page change; and the real program in a pseudo-terminal,
a whole page change from one frame's encoding to the next one's (the frame
written, the Right key read, the page drawn), at a few sizes and TERMs:
block symbols, block symbols where only the status text changes (a file of
silence), sixel (the queries answered as a VT340 does, the device-attributes
query at start-up and after every frame and the sixel size query, so that
each frame goes as soon as the last one is answered) and kitty images
(TERM=xterm-kitty).

Usage: term_instructions.py BUILD [--pages 20]   (BUILD built with
-DCMAKE_BUILD_TYPE=Release -DTONPLOT_BENCHMARKS=ON)
"""

import argparse
import fcntl
import glob
import math
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

FRAME_END = b"\x1b[?2026l"
# Under callgrind the program runs some fifty times as slowly.
TIMEOUT = 60.0
# A VT340's answers: its device attributes (4 is sixel), and the largest sixel
# image, in the form xterm gives it.
VT340_ANSWERS = {b"\x1b[c": b"\x1b[?63;1;2;4;6;9;15;16;22;28c",
                 b"\x1b[?2;1S": b"\x1b[?2;0;1000;1000S"}


def wav(samples):
    header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 11025, 11025, 1, 8)
    return header + b"data" + struct.pack("<I", len(samples)) + bytes(samples)


def tone(count):
    return bytes(128 + int(90 * math.sin(2 * math.pi * 220 * i / 11025) *
                           math.sin(2 * math.pi * 3 * i / 11025)) for i in range(count))


def callgrind(out_file, *options):
    """The command prefix that runs a program under callgrind, its dumps
    written to out_file and out_file.1, .2 and so on."""
    return ["valgrind", "-q", "--tool=callgrind", "--callgrind-out-file=" + out_file, *options]


def dumps(out_file):
    """Each of callgrind's dumps, in the order they were made: its trigger
    (the description the program gave it) and the instructions since the one
    before."""
    counted = []
    for path in glob.glob(glob.escape(out_file) + "*"):
        number = path[len(out_file):].lstrip(".")
        with open(path, "rb") as f:
            text = f.read().decode("latin-1")
        trigger = re.search(r"^desc: Trigger: (.*)$", text, re.M).group(1)
        instructions = int(re.search(r"^summary: (\d+)", text, re.M).group(1))
        counted.append((int(number or 1 << 30), trigger, instructions))
    return [(trigger, instructions) for _, trigger, instructions in sorted(counted)]


def bench_counts(build, directory):
    """term_frame_bench's deflating and each case's frames, instructions per
    time done: the benchmark runs each case a few times, and the run with the
    most frames is taken."""
    out_file = os.path.join(directory, "bench.out")
    subprocess.run(callgrind(out_file) + [os.path.join(build, "bench", "term_frame_bench"),
                                          "--benchmark_min_time=0.2"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    runs = {}
    for trigger, instructions in dumps(out_file):
        request = re.match(r"Client Request: (\d+) x (.*)", trigger)
        if request:
            times, work = int(request.group(1)), request.group(2)
            if times > runs.get(work, (0, 0))[0]:
                runs[work] = (times, instructions)
    return {work: instructions / times for work, (times, instructions) in runs.items()}


class Program:
    """The program in a pseudo-terminal that answers the queries it knows
    (a dict of query to answer), each time one arrives."""

    def __init__(self, args, cols, rows, term, answers):
        self.master, slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "STY")}
        env["TERM"] = term
        self.proc = subprocess.Popen(args, stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True, env=env)
        os.close(slave)
        self.output = b""
        self.answers = answers
        self.queries = re.compile(b"|".join(re.escape(query) for query in answers))
        # Where the output is still to be searched for queries: a query may
        # arrive cut in two.
        self.unsearched = 0

    def read(self):
        if not select.select([self.master], [], [], 0.5)[0]:
            return
        self.output += os.read(self.master, 1 << 20)
        if not self.answers:
            return
        for query in self.queries.finditer(self.output, self.unsearched):
            self.send(self.answers[query.group()])
            self.unsearched = query.end()
        longest = max(len(query) for query in self.answers)
        self.unsearched = max(self.unsearched, len(self.output) - longest + 1)

    def wait_for(self, text, count=1):
        deadline = time.monotonic() + TIMEOUT
        while self.output.count(text) < count:
            if time.monotonic() > deadline:
                raise SystemExit("timed out waiting for %r" % text)
            self.read()

    def finish(self):
        """Reads on, answering, until the program ends: it may wait for the
        answer it is owed for its last frame."""
        deadline = time.monotonic() + TIMEOUT
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                raise SystemExit("the program did not end")
            try:
                self.read()
            except OSError:  # the pseudo-terminal closed with the program
                break
        self.proc.wait(timeout=TIMEOUT)

    def send(self, data):
        os.write(self.master, data)


def page_change_instructions(tonplot, directory, name, cols, rows, term, answers, silence,
                              pages):
    """The instructions of each page change of the program under callgrind,
    which dumps its counts as each frame's encoding starts: a dump from one
    frame to the next but the first frame's (it has nothing to compare with)."""
    path = os.path.join(directory, name + ".wav")
    count = (pages + 2) * 640
    with open(path, "wb") as f:
        f.write(wav(bytes([128]) * count if silence else tone(count)))
    out_file = os.path.join(directory, name + ".out")
    program = Program(callgrind(out_file, "--dump-before=EncodeTermFrame*") +
                      [os.path.abspath(tonplot), path], cols, rows, term, answers)
    try:
        program.wait_for(b"Press ENTER")
        program.send(b"\r")
        program.wait_for(FRAME_END)
        for page in range(pages):
            program.send(b"\x1b[C")
            program.wait_for(FRAME_END, page + 2)
        program.send(b"\x1b")
        program.finish()
    finally:
        if program.proc.poll() is None:
            program.proc.kill()
    # Start-up up to the first frame, the first frame's change, the page
    # changes, and the last frame with the end.
    counted = [instructions for trigger, instructions in dumps(out_file)
               if trigger.startswith("--dump-before")]
    if len(counted) != pages + 1:
        raise SystemExit("%s: %d frames encoded, not %d" % (name, len(counted), pages + 1))
    return sum(counted[2:]) / (pages - 1)


# The real program's cases: name, size, TERM, the answers it gets, and
# whether only the status text changes.
PROGRAM_CASES = [
    ("symbols 200x60", 200, 60, "xterm-256color", {}, False),
    ("symbols 80x25", 80, 25, "xterm-256color", {}, False),
    ("symbols 200x60 text only", 200, 60, "xterm-256color", {}, True),
    ("sixel 110x42", 110, 42, "xterm-256color", VT340_ANSWERS, False),
    ("kitty 110x42", 110, 42, "xterm-kitty", {}, False),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--pages", type=int, default=20)
    options = parser.parse_args()
    if options.pages < 2:
        parser.error("--pages: at least 2, one page change beside the first")
    if not shutil.which("valgrind"):
        print("skipped: valgrind, which counts the instructions, is not installed", file=sys.stderr)
        return 77
    with tempfile.TemporaryDirectory() as directory:
        counts = bench_counts(options.build, directory)
        deflate = counts.pop("deflate")
        print("yardstick: zlib deflating the tone page's frame once, %.2f M instructions"
              % (deflate / 1e6))
        print("the encoder alone, a frame (term_frame_bench):")
        for work, instructions in counts.items():
            print("  %-30s %7.3f M instructions, %.3gx" % (work, instructions / 1e6,
                                                          instructions / deflate))
        print("the program, a page change in a pseudo-terminal (%d pages):" % options.pages)
        for name, cols, rows, term, answers, silence in PROGRAM_CASES:
            instructions = page_change_instructions(
                os.path.join(options.build, "tonplot"), directory, name.replace(" ", "-"),
                cols, rows, term, answers, silence, options.pages)
            print("  %-30s %7.3f M instructions, %.3gx" % (name, instructions / 1e6,
                                                          instructions / deflate))


if __name__ == "__main__":
    sys.exit(main())
