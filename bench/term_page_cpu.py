#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""CPU time per page change of the real program in the terminal display,
measured from outside: the program runs in a pseudo-terminal of the given size
and TERM, is sent Right keys one at a time (each after the last frame arrived),
and its CPU time (all threads, as the scheduler counts it) is read before and
after. The
yardstick is the CPU time of writing the same bytes, each page's at once, to
a pseudo-terminal in raw mode, measured here in the same run.

Usage: term_page_cpu.py TONPLOT [--size 200x60] [--term xterm-256color]
                                [--pages 500] [--text-only] [--sixel]

--text-only draws a file of silence, so that a page change changes only the
status text. --sixel answers the queries as a VT340 does, the device-attributes
query at start-up and after every frame and the sixel size query, so that the
frame is drawn as sixel and each frame goes as soon as the last one is answered;
TERM=xterm-kitty gives kitty images.
"""

import argparse
import fcntl
import math
import os
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

FRAME_END = b"\x1b[?2026l"
TIMEOUT = 30.0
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


def cpu_seconds(pid):
    """The CPU time of every thread of the process: the scheduler's own count
    in nanoseconds where the kernel keeps one (schedstat), else utime and
    stime, which are counted in whole clock ticks."""
    try:
        total = 0
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        return total / 1e9
    except OSError:
        pass
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, the 14th and 15th fields, count every thread.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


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


def write_seconds(pages):
    """The CPU time this thread spends writing each page's bytes at once to a
    pseudo-terminal in raw mode, which another thread reads away."""
    terminal, program = os.openpty()
    tty.setraw(program)
    done = threading.Event()

    def read_away():
        while not done.is_set():
            try:
                os.read(terminal, 1 << 20)
            except OSError:
                return

    reader = threading.Thread(target=read_away)
    reader.start()
    spent = 0.0
    for page in pages:
        start = time.thread_time()
        view = memoryview(page)
        while view:
            view = view[os.write(program, view):]
        spent += time.thread_time() - start
    done.set()
    os.close(program)
    reader.join()
    os.close(terminal)
    return spent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tonplot")
    parser.add_argument("--size", default="200x60")
    parser.add_argument("--term", default="xterm-256color")
    parser.add_argument("--pages", type=int, default=500)
    parser.add_argument("--text-only", action="store_true")
    parser.add_argument("--sixel", action="store_true")
    options = parser.parse_args()
    cols, rows = (int(n) for n in options.size.split("x"))
    count = (options.pages + 2) * 640
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "PAGES.WAV")
        with open(path, "wb") as f:
            f.write(wav(bytes([128]) * count if options.text_only else tone(count)))
        program = Program([os.path.abspath(options.tonplot), path], cols, rows, options.term,
                          VT340_ANSWERS if options.sixel else {})
        try:
            program.wait_for(b"Press ENTER")
            program.send(b"\r")
            program.wait_for(FRAME_END)
            before = cpu_seconds(program.proc.pid)
            sent = len(program.output)
            for page in range(options.pages):
                program.send(b"\x1b[C")
                program.wait_for(FRAME_END, page + 2)
            spent = cpu_seconds(program.proc.pid) - before
            per_page = (len(program.output) - sent) / options.pages
            pages = [page + FRAME_END for page in
                     program.output[sent:].split(FRAME_END)[:options.pages]]
            program.send(b"\x1b")
            program.finish()
        finally:
            if program.proc.poll() is None:
                program.proc.kill()
    written = write_seconds(pages)
    print("%s%s %s%s: %.3f ms CPU and %.0f bytes per page change (%d pages), %.1fx writing "
          "the same bytes (%.4f ms)"
          % (options.term, " sixel" if options.sixel else "", options.size,
             " text only" if options.text_only else "",
             spent * 1000 / options.pages, per_page, options.pages, spent / written,
             written * 1000 / options.pages))


if __name__ == "__main__":
    sys.exit(main())
