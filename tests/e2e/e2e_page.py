#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Runs the companion command as a user, a script and a file manager would:
its numbers against the file's bytes and sox's statistics, its failures
against tonplot's report, two files compared as a script tells them apart and as a picture, its thumbnailer's command line, its desktop entry,
and its picture shown in a terminal: as block symbols in a pseudo-terminal,
as sixel in xterm and as a kitty image.

Usage: e2e_page.py TONPLOT-PAGE [unittest arguments]; tonplot lies beside it.
"""

import math
import os
import random
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import output_dir, tool_present, wait_until, wavs  # noqa: E402
from harness.desktop import Desktop  # noqa: E402
from harness.frame import (  # noqa: E402
    BLACK, GREEN, RED, WHITE, YELLOW, compare_near, expected_frame, find_frame, read_paletted_png,
    write_png)
from harness.ptyrun import PtyRun  # noqa: E402
from harness.terminal import TIMEOUT, kitty, outside_multiplexers, xterm_vt340  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
THUMBNAILER = os.path.join(SOURCE, "tools", "tonplot.thumbnailer")
DESKTOP = os.path.join(SOURCE, "tools", "tonplot.desktop")
IMAGE_TOOLS = ("Xvfb", "xdotool", "import")
# Sixel's colour registers are percentages; kitty shows the PNG's colours.
SIXEL_TOLERANCE = 6
KITTY_TOLERANCE = 0
# The report's lines that are no failure.
FINDING = re.compile(r"WAVE file IDs found|Sample frequency = |8 bit samples, good\.|DATA found, ")


def png_size(data):
    """A PNG file's width and height from its header."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError("not a PNG file: %r" % data[:16])
    return struct.unpack(">II", data[16:24])


def desktop_keys(path):
    """The keys of a desktop-entry style file's one group."""
    keys = {}
    with open(path) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                name, value = line.rstrip("\n").split("=", 1)
                keys[name] = value
    return keys


class Command(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = harness.TONPLOT
        cls.tonplot = os.path.join(os.path.dirname(cls.page), "tonplot")
        cls.dir = tempfile.mkdtemp(prefix="tonplot-page-")
        rng = random.Random(19)
        samples = bytearray(rng.randrange(256) for _ in range(5000))
        samples[100:140] = b"\x80" * 40  # the longest run
        cls.samples = bytes(samples)
        cls.good = wavs.write(cls.dir, "good.wav", wavs.wav_bytes(cls.samples))
        # Declares 20,000 bytes, holds 19,700.
        cls.fixture = wavs.write(cls.dir, "fixture.wav", wavs.fixture_bytes())
        cls.wide = wavs.write(cls.dir, "wide.wav", wavs.wav_bytes(bytes(4000), channels=2, bits=16))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def run_page(self, *args):
        # Only a guard against a hang: a 2 GiB file read on a loaded machine,
        # or by a 32-bit build whose vector code is scalar, takes many seconds.
        return subprocess.run([self.page, *args], capture_output=True, timeout=120)

    def test_numbers_for_three_ranges_are_the_files_bytes(self):
        with open(self.fixture, "rb") as f:
            data = f.read()
        # From the start; across a page boundary; running past the bytes the
        # file holds (19,700 of the 20,000 declared).
        for start, count, lines in [(0, 20, 20), (637, 6, 6), (19690, 50, 10)]:
            with self.subTest(start=start):
                result = self.run_page("--numbers=%d,%d" % (start, count), self.fixture)
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = result.stdout.decode().splitlines()
                self.assertEqual(rows[0].split(), ["position", "offset", "hex", "unsigned", "signed"])
                self.assertEqual(len(rows) - 1, lines)
                for i, row in enumerate(rows[1:]):
                    position, offset, hexa, unsigned, signed = row.split()
                    byte = data[44 + start + i]
                    self.assertEqual((int(position), int(offset), int(hexa, 16), int(unsigned),
                                      int(signed)),
                                     (start + i, 44 + start + i, byte, byte, byte - 128))

    def summary(self, path):
        result = self.run_page("--summary", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        return dict(line.split(": ", 1) for line in result.stdout.decode().splitlines())

    def test_summary_counts_the_samples(self):
        s = self.samples
        summary = self.summary(self.good)
        zeros = [i for i, b in enumerate(s) if b == 0]
        self.assertEqual(summary["data start"], "44")
        self.assertEqual(summary["data length"], "5000")
        self.assertEqual(summary["bytes present"], "5000")
        self.assertEqual(summary["minimum"], str(min(s)))
        self.assertEqual(summary["maximum"], str(max(s)))
        self.assertEqual(summary["mean offset from 128"], "%+.4f" % (sum(s) / len(s) - 128))
        self.assertTrue(summary["samples at 0"].startswith(
            "%d, at %d (page %d column %d)" % (len(zeros), zeros[0], zeros[0] // 640 * 640,
                                               zeros[0] % 640)), summary["samples at 0"])
        self.assertEqual(summary["first value"], str(s[0]))
        self.assertEqual(summary["last value"], str(s[-1]))
        self.assertEqual(summary["longest run"], "40 of 128 from 100 (page 0 column 100)")
        # A streamed file's length as the report prints it, and the bytes it has.
        streamed = wavs.write(self.dir, "streamed.wav", wavs.wav_bytes(s[:900], data_length=-1))
        summary = self.summary(streamed)
        self.assertEqual((summary["data length"], summary["bytes present"]), ("-1", "900"))
        fixture = self.summary(self.fixture)
        self.assertEqual((fixture["data length"], fixture["bytes present"]), ("20000", "19700"))

    @unittest.skipUnless(tool_present("sox"), "needs sox")
    def test_summary_agrees_with_sox(self):
        # sox scales an 8-bit sample u to (u - 128) / 128: its minimum and
        # maximum levels are ours so scaled, and its DC offset is our mean
        # offset from 128 divided by 128.
        stats = subprocess.run(["sox", self.good, "-n", "stats"], capture_output=True,
                               check=True).stderr.decode()
        sox = {m.group(1): float(m.group(2))
               for m in re.finditer(r"^(Min level|Max level|DC offset)\s+(\S+)", stats, re.M)}
        summary = self.summary(self.good)
        self.assertAlmostEqual(sox["Min level"], (int(summary["minimum"]) - 128) / 128, places=6)
        self.assertAlmostEqual(sox["Max level"], (int(summary["maximum"]) - 128) / 128, places=6)
        self.assertAlmostEqual(sox["DC offset"], float(summary["mean offset from 128"]) / 128,
                               delta=1e-6)

    def test_failed_checks_are_the_reports_lines_on_standard_error(self):
        rng = random.Random(3)
        noise = wavs.write(self.dir, "noise.wav", bytes(rng.randrange(256) for _ in range(100)))
        for name, path in [("16-bit stereo", self.wide), ("random bytes", noise),
                           ("missing", os.path.join(self.dir, "none.wav")), ("a directory", self.dir)]:
            with self.subTest(name):
                report = subprocess.run([self.tonplot, path], stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=10).stdout.decode()
                failures = [line for line in report.splitlines() if not FINDING.match(line)]
                for args in ([], ["--summary"], ["--size", "128", "-o", path + ".png"]):
                    result = self.run_page(*args, path)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(result.stderr.decode().splitlines(), failures)
                    self.assertFalse(os.path.exists(path + ".png"))

    def test_unix_conventions(self):
        for args in (["--help"], ["-h"], ["--version"]):
            result = self.run_page(*args)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertTrue(result.stdout.startswith((b"Usage: tonplot-page", b"tonplot-page (")))
        for args in ([], ["--bogus", self.good], [self.good, self.good], ["-l", "200", self.good],
                     ["-c", "-t", "64", self.good, self.good]):
            result = self.run_page(*args)
            self.assertEqual((result.returncode, result.stdout), (64, b""), args)
            self.assertIn(b"tonplot-page: ", result.stderr)
        result = self.run_page("-p", "end", self.good)
        self.assertEqual(png_size(result.stdout), (640, 480))

    def test_compared_files_end_with_a_status_a_script_tells_apart(self):
        changed = bytearray(self.samples)
        changed[3000] ^= 1
        changed = wavs.write(self.dir, "changed.wav", wavs.wav_bytes(bytes(changed)))
        report = subprocess.run([self.tonplot, self.wide], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=10).stdout.decode()
        failures = [line for line in report.splitlines() if not FINDING.match(line)]
        for name, files, status, stderr in [
                ("the same", [self.good, self.good], 0, []),
                ("a sample changed", [self.good, changed], 200, []),
                ("the second fails a check", [self.good, self.wide], 1,
                 failures + ["tonplot-page: %s failed the checks above" % self.wide]),
                ("one file", [self.good], 64, None)]:
            with self.subTest(name):
                result = self.run_page("-c", "-S", *files)
                self.assertEqual(result.returncode, status, result.stderr)
                if stderr is not None:
                    self.assertEqual(result.stderr.decode().splitlines(), stderr)
                if status == 200:
                    self.assertIn(b"samples that differ: 1\n", result.stdout)

    def test_an_empty_data_chunk_draws_the_frame(self):
        # The viewer shows such a file's frame with no samples; so does the
        # picture, and its thumbnail.
        empty = wavs.write(self.dir, "empty.wav", wavs.wav_bytes(b""))
        for args, size in (([], (640, 480)), (["-s", "128"], (128, 96))):
            result = self.run_page(*args, empty)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertEqual(png_size(result.stdout), size)

    def thumbnail(self, path, size):
        """The thumbnailer's command line as a file manager runs it: each
        argument split as a shell would, %s %i %o put in."""
        exec_line = desktop_keys(THUMBNAILER)["Exec"]
        output = os.path.join(self.dir, "thumbnails", "%d.png" % size)
        os.makedirs(os.path.dirname(output), exist_ok=True)
        fields = {"%s": str(size), "%i": path, "%o": output}
        argv = [fields.get(word, word) for word in shlex.split(exec_line)]
        # The command under test, never one installed on the PATH.
        argv[0] = os.path.join(os.path.dirname(self.page), argv[0])
        return subprocess.run(argv, capture_output=True, timeout=20), output

    def test_thumbnailer_writes_the_size_asked_or_nothing(self):
        for size in (128, 256, 1280):
            with self.subTest(size=size):
                result, output = self.thumbnail(self.good, size)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(output, "rb") as f:
                    self.assertEqual(png_size(f.read()), (size, size * 3 // 4))
        result, output = self.thumbnail(self.wide, 512)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"This is not an 8 bit audio file", result.stderr)
        self.assertFalse(os.path.exists(output))
        self.assertEqual(sorted(os.listdir(os.path.dirname(output))),
                         ["128.png", "1280.png", "256.png"])

    def test_thumbnails_tell_files_apart(self):
        # A sweep, a click and a long silence with a burst: three different
        # pictures, each the waveform filling it, no text in it (the file
        # manager's temporary name least of all).
        rate = 11025
        sweep = bytes(int(128 + 120 * math.sin(math.pi * (100 + 2000 * i / (6 * rate)) * i / rate))
                      for i in range(3 * rate))
        click = bytearray(b"\x80" * (3 * rate))
        click[rate] = 255
        rng = random.Random(5)
        burst = bytearray(b"\x80" * (30 * rate))
        burst[20 * rate:21 * rate] = bytes(rng.randrange(256) for _ in range(rate))
        pictures = {}
        for name, samples in [("sweep", sweep), ("click", bytes(click)), ("burst", bytes(burst))]:
            path = wavs.write(self.dir, name + ".wav", wavs.wav_bytes(samples))
            result, output = self.thumbnail(path, 128)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(output, "rb") as f:
                pictures[name] = f.read()
        self.assertEqual(len(set(pictures.values())), 3)

    def test_whole_file_columns_are_every_samples_extremes(self):
        # The band of the whole file's picture against the extremes counted
        # here from the samples: a sweep, noise, and the largest data a
        # header holds (2 GiB, a hole in the file, so every sample is 0).
        rate = 11025
        sweep = bytes(int(128 + 127 * math.sin(math.pi * (40 + 800 * i / (40 * rate)) * i / rate))
                      for i in range(20 * rate))
        rng = random.Random(23)
        noise = bytes(rng.randrange(256) for _ in range(100003))
        largest = os.path.join(self.dir, "largest.wav")
        with open(largest, "wb") as f:
            f.write(wavs.wav_bytes(b"", data_length=2**31 - 44))
        os.truncate(largest, 2**31)
        for name, path, samples in [
                ("sweep", wavs.write(self.dir, "sweep.wav", wavs.wav_bytes(sweep)), sweep),
                ("noise", wavs.write(self.dir, "noise.wav", wavs.wav_bytes(noise)), noise),
                ("2 GiB", largest, None)]:
            count = len(samples) if samples else 2**31 - 44
            with self.subTest(name):
                result = self.run_page("--whole", "--level", "100", "-o", path + ".png", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(path + ".png", "rb") as f:
                    width, height, rows = read_paletted_png(f.read())
                self.assertEqual((width, height), (640, 480))
                for x in range(640):
                    start = x * count // 640
                    end = count if x == 639 else (x + 1) * count // 640
                    column = samples[start:end] if samples else b"\0"
                    low, high = min(column), max(column)
                    band = [RED if y in (113, 368) else BLACK for y in range(113, 369)]
                    for y in range(368 - high, 368 - low + 1):
                        band[y - 113] = GREEN
                    band[240 - 113] = WHITE
                    if x % 4 in (2, 3):
                        band[140 - 113] = YELLOW
                    self.assertEqual([rows[y][x] for y in range(113, 369)], band, "column %d" % x)
        summary = self.summary(largest)
        self.assertEqual((summary["minimum"], summary["maximum"]), ("0", "0"))
        self.assertEqual(summary["longest run"], "2147483604 of 0 from 0 (page 0 column 0)")

    def test_whole_files_compared_mark_the_columns_that_differ(self):
        # A sweep against itself quieter in a stretch and cut short: the
        # second file's columns over the first's in light cyan, light red
        # marks under each column where any sample differs, counted here.
        rate = 11025
        sweep = bytes(int(128 + 120 * math.sin(math.pi * (40 + 800 * i / (8 * rate)) * i / rate))
                      for i in range(4 * rate))
        changed = bytearray(sweep[:-3000])
        for i in range(10000, 14000):
            changed[i] = 128 + (changed[i] - 128) // 2
        changed[30000] ^= 1  # under the same extremes
        first = wavs.write(self.dir, "sweep4.wav", wavs.wav_bytes(sweep))
        second = wavs.write(self.dir, "changed4.wav", wavs.wav_bytes(bytes(changed)))
        cyan, light_red = 11, 12
        for name, other, status in [("the same", first, 0), ("changed", second, 200)]:
            with self.subTest(name):
                result = self.run_page("-c", "-w", "-o", other + ".png", first, other)
                self.assertEqual(result.returncode, status, result.stderr)
                with open(other + ".png", "rb") as f:
                    width, height, rows = read_paletted_png(f.read())
                self.assertEqual((width, height), (640, 480))
                held = sweep if other == first else bytes(changed)
                count = len(sweep)
                for x in range(640):
                    start = x * count // 640
                    end = count if x == 639 else (x + 1) * count // 640
                    band = [RED if y in (113, 368) else BLACK for y in range(113, 369)]
                    for samples, colour in ((sweep[start:end], GREEN), (held[start:end], cyan)):
                        if samples:
                            for y in range(368 - max(samples), 368 - min(samples) + 1):
                                band[y - 113] = colour
                    band[240 - 113] = WHITE
                    if x % 4 in (2, 3):
                        band[150 - 113] = YELLOW
                    self.assertEqual([rows[y][x] for y in range(113, 369)], band, "column %d" % x)
                    differs = held[start:end] != sweep[start:end]
                    self.assertEqual(rows[376][x], light_red if differs else BLACK, "column %d" % x)

    def test_desktop_entry(self):
        keys = desktop_keys(DESKTOP)
        self.assertEqual((keys["Terminal"], keys["Exec"]), ("true", "tonplot %f"))
        self.assertEqual(keys["MimeType"], desktop_keys(THUMBNAILER)["MimeType"])
        self.assertFalse({"AudioVideo", "Audio", "Player"} & set(keys["Categories"].split(";")))
        if not tool_present("desktop-file-validate"):
            self.skipTest("needs desktop-file-validate")
        result = subprocess.run(["desktop-file-validate", DESKTOP], capture_output=True)
        self.assertEqual((result.returncode, result.stdout), (0, b""), result)

    def test_picture_in_the_terminal_and_the_terminal_given_back(self):
        # A page and the whole file, whose status line and page marks come as
        # terminal text too.
        whole = b" Whole: 19700/20000, up to 31 a column, Sampling-level: 90"
        for args, texts in [([], [b" Position: 0/20000"]), (["--whole"], [whole, b"12800"])]:
            with self.subTest(args=args):
                run = PtyRun([self.page, *args, self.fixture], rows=30, cols=100)
                # Answered as a terminal without sixel would, at start and
                # after the picture.
                for _ in range(2):
                    self.assertTrue(run.wait_for(b"\x1b[c"), run.output)
                    run.output = run.output.replace(b"\x1b[c", b"", 1)
                    run.send("\x1b[?62;22c")
                status = run.finish()
                lflag, _ = run.terminal_modes()
                run.close()
                self.assertEqual(status, 0, run.output)
                self.assertNotIn(b"\x1b[?1049h", run.output)  # no alternate screen: it stays
                for text in texts:
                    self.assertIn(text, run.output)
                self.assertIn("▀".encode(), run.output)
                self.assertTrue(run.output.endswith(b"\x1b[30;1H"), run.output[-40:])
                self.assertTrue(lflag & termios.ECHO and lflag & termios.ICANON)


class ImageTerminals(unittest.TestCase):
    """The picture in terminals that draw images, on an X server of its own:
    at scale 1 it is the viewer's frame, and it stays once the command ended."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tonplot-page-")
        cls.wav = wavs.write(cls.dir, "fixture.wav", wavs.fixture_bytes())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def check_picture(self, name, terminal, tolerance):
        desktop = Desktop("1024x768")
        self.addCleanup(desktop.close)
        status_file = os.path.join(self.dir, "status-" + name)
        command = "env -u DISPLAY %s -p 640 %s; echo $? > %s; sleep 60" % (
            shlex.quote(harness.TONPLOT), shlex.quote(self.wav), shlex.quote(status_file))
        title = "e2e-page-" + name
        env = dict(outside_multiplexers(desktop.env), LIBGL_ALWAYS_SOFTWARE="1")
        process = subprocess.Popen(terminal(command, title), env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        window = wait_until(lambda: desktop.window_named("^%s$" % title, visible=False),
                            "the %s window" % name, TIMEOUT)
        wait_until(lambda: os.path.exists(status_file) and os.path.getsize(status_file),
                   "the command's end", TIMEOUT)
        with open(status_file) as f:
            self.assertEqual(f.read().strip(), "0")
        expected = expected_frame(wavs.read_wav(self.wav), 640, 90)
        last = {"shot": None, "problem": "no screenshot"}

        def shown():
            shot = last["shot"] = desktop.screenshot(window)
            corner = shot and find_frame(shot, tolerance)
            last["problem"] = ("no status bar" if not corner else
                               compare_near(shot, expected, *corner, tolerance))
            return last["problem"] is None

        try:
            wait_until(shown, "the picture", TIMEOUT)
        except AssertionError:
            saved = ""
            if last["shot"]:
                saved = os.path.join(output_dir(), "e2e-page-%s.png" % name)
                write_png(saved, last["shot"])
            self.fail("%s: %s %s" % (name, last["problem"], saved))

    @unittest.skipUnless(tool_present("xterm", *IMAGE_TOOLS), "needs xterm, Xvfb, xdotool, import")
    def test_xterm_sixel(self):
        self.check_picture("xterm-sixel", xterm_vt340, SIXEL_TOLERANCE)

    @unittest.skipUnless(tool_present("kitty", *IMAGE_TOOLS), "needs kitty, Xvfb, xdotool, import")
    def test_kitty(self):
        self.check_picture("kitty", kitty, KITTY_TOLERANCE)


if __name__ == "__main__":
    harness.main()
