#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Drives the terminal display: the real program with no desktop, inside a
detached tmux (block symbols, checked as text and colours), inside a tmux
viewed from terminals with and without sixel (checked on their screenshots),
and inside an xterm in VT340 mode and a kitty, each on an Xvfb of its own
(images, checked against a frame computed from the screen layout).

Usage: e2e_terminal.py TONPLOT [unittest arguments, such as -k NAME]
"""

import os
import re
import resource
import shlex
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import output_dir, tool_present, wait_until, wavs  # noqa: E402
from harness.desktop import Desktop, wait_for_shot  # noqa: E402
from harness.frame import (BLUE, GREEN, GREY, PAGE, PALETTE, RED, WHITE, YELLOW,  # noqa: E402
                           compare_near, expected_frame, find_frame, near, write_png)
from harness.ptyrun import PtyRun  # noqa: E402
from harness.terminal import (MODES_SHOWN, QUADRANTS, TIMEOUT, Tmux, colours_in,  # noqa: E402
                              kitty, kitty_small, modes_sane, outside_frame,
                              outside_multiplexers, run_in_shell, status_column, status_line,
                              sub_pixels, symbols_frame, xterm, xterm_vt340)

# Sixel colours travel as percentages: AAh comes back as A8h or so.
SIXEL_TOLERANCE = 6
# Kitty shows the PNG's colours as they are.
KITTY_TOLERANCE = 0
# The 256-colour table's nearest entries: 55h is shown as 5Fh, AAh as AFh.
TABLE_TOLERANCE = 10
END = wavs.DATA_LENGTH - PAGE
IMAGE_TOOLS = ("Xvfb", "xdotool", "import")


TerminalCase = wavs.FixtureCase


@unittest.skipUnless(tool_present("tmux"), "needs tmux")
class BlockSymbols(TerminalCase):
    def start(self, wrapper=()):
        """The program in a pane, confirmed with Enter, its first page shown."""
        tmux = Tmux(self.dir, run_in_shell(harness.TONPLOT, self.wav, wrapper))
        self.addCleanup(tmux.close)
        tmux.wait_for("Press ENTER")
        tmux.keys("Enter")
        tmux.wait_for_status()
        return tmux

    def check_given_back(self, tmux, what, status, line=None):
        """The shell reports the status, the terminal has its modes, main
        screen and cursor back, and the program left the line, if any."""
        text = tmux.wait_for(MODES_SHOWN)
        shown, after = text.split("STATUS=", 1)
        self.assertTrue(after.startswith("%d\n" % status), "%s ended with %r" % (what, after[:4]))
        if line is not None:
            self.assertIn(line, shown.splitlines(), "no such line left after " + what)
        self.assertTrue(modes_sane(text), "terminal modes after %s: %s" % (what, text))
        self.assertEqual(tmux.flags(), (False, True, False),
                         "alternate screen, hidden cursor or mouse reports left after " + what)
        return shown

    def test_first_page_and_esc(self):
        tmux = self.start()
        self.assertEqual(status_line(tmux.text()), (0, 90))
        self.assertEqual(tmux.flags(), (True, False, True),
                         "the view is not on the alternate screen, cursor hidden, mouse reported")
        colours = colours_in(tmux.coloured())
        for name, colour in (("green", GREEN), ("red", RED), ("blue", BLUE), ("grey", GREY)):
            self.assertTrue(any(near(c, PALETTE[colour], TABLE_TOLERANCE) for c in colours),
                            "no %s in the pane: %s" % (name, sorted(colours)))
        self.assertIn("File: " + self.wav, tmux.text())
        self.assertIn("SR=11025  8 bit, mono", tmux.text())
        tmux.keys("Escape")
        shown = self.check_given_back(tmux, "Esc", 0)
        self.assertNotIn("Press ENTER", shown, "the text screen did not come back empty")

    def test_no_desktop_named_leaves_the_window_module_unloaded(self):
        """DISPLAY and WAYLAND_DISPLAY unset or empty: no window can open, and
        neither the window module nor SDL is mapped into the terminal view."""
        for wrapper in ((), ("env", "DISPLAY=", "WAYLAND_DISPLAY=")):
            with self.subTest(wrapper=wrapper):
                tmux = self.start(wrapper)
                with open("/proc/%d/maps" % tmux.program_pid()) as maps:
                    files = {os.path.basename(line.split()[-1]) for line in maps if "/" in line}
                self.assertIn("tonplot-term.so", files)
                window = sorted(f for f in files if f.startswith(("tonplot-sdl", "libSDL")))
                self.assertEqual(window, [], "the window's libraries mapped")
                tmux.keys("Escape")
                self.check_given_back(tmux, "Esc", 0)

    def test_keys_then_resizes_refit_the_frame(self):
        tmux = self.start()
        tmux.keys("Right")
        tmux.wait_for_status((640, 90))
        tmux.keys("Up", "Up", "End")
        tmux.wait_for_status((END, 92))
        # A smaller terminal, then a wide and short one: the frame is fitted
        # again, the text moves with it, and nothing of the old frame is left.
        texts = [" Position: %d/%d, Sampling-level: 92" % (END, wavs.DATA_LENGTH),
                 "File: " + self.wav, "SR=11025  8 bit, mono"]
        for cols, rows in ((60, 20), (150, 12)):
            with self.subTest(size="%dx%d" % (cols, rows)):
                before = status_column(tmux.text())
                tmux.tool("resize-window", "-t", "e2e", "-x", str(cols), "-y", str(rows))
                wait_until(lambda: status_column(tmux.text()) not in (None, before),
                           "the frame re-fitted to %dx%d" % (cols, rows), TIMEOUT)
                text = tmux.text()
                self.assertEqual(status_line(text), (END, 92), "the status after the resize")
                left_over = outside_frame(text, cols, rows, texts)
                self.assertIsNone(left_over, text)
        tmux.keys("Escape")
        self.check_given_back(tmux, "Esc", 0)

    def test_lines_stay_one_unbroken_row(self):
        """At every size the centre line, the two frame lines and the marker
        each fill one row of sub-pixels across the whole frame, in their own
        colours."""
        tmux = self.start()
        for cols, rows in ((100, 30), (81, 25), (200, 60), (57, 19)):
            with self.subTest(size="%dx%d" % (cols, rows)):
                tmux.tool("resize-window", "-t", "e2e", "-x", str(cols), "-y", str(rows))
                problem = {}

                def unbroken():
                    problem["found"] = broken_line(sub_pixels(tmux.coloured()), cols, rows)
                    return problem["found"] is None

                try:
                    wait_until(unbroken, "the lines", TIMEOUT)
                except AssertionError:
                    self.fail("%s in\n%s" % (problem["found"], tmux.text()))
        tmux.keys("Escape")
        self.check_given_back(tmux, "Esc", 0)

    def test_a_hostile_file_name_is_shown_not_obeyed(self):
        # Retitling the terminal and clearing its screen, once inside the
        # frame's width and once where the name runs on past its edge.
        name = (b"a\x1b]2;PWNED\x07\x1b[2J\x9b" + b"x" * 60 + b"\x1b]0;HACKED\x07.wav")
        path = os.path.join(os.fsencode(self.dir), name)
        with open(path, "wb") as out:
            out.write(wavs.fixture_bytes())
        self.addCleanup(os.remove, path)
        # The name travels to the pane's shell as printf's octal escapes, and is
        # given as it is, without the directory, so all of it fits the pane.
        escaped = "".join(chr(b) if 0x20 < b < 0x7f and chr(b) not in "\\%'" else "\\%03o" % b
                          for b in name)
        command = run_in_shell(harness.TONPLOT, "$f").replace("'$f'", '"$f"')
        tmux = Tmux(self.dir, "cd %s && f=$(printf %s) && %s"
                    % (shlex.quote(self.dir), shlex.quote(escaped), command), cols=120)
        self.addCleanup(tmux.close)
        tmux.wait_for("Press ENTER")
        title = tmux.tool("display", "-p", "-t", "e2e", "#{pane_title}")
        tmux.keys("Enter")
        tmux.wait_for_status()
        text = tmux.wait_for("]0;HACKED")
        self.assertIn("]2;PWNED", text)
        self.assertEqual(tmux.tool("display", "-p", "-t", "e2e", "#{pane_title}"), title)
        self.assertNotIn("PWNED", title + tmux.tool("list-windows", "-F", "#{window_name}"))
        self.assertEqual(status_line(text), (0, 90))
        self.assertGreater(sum(bool(line.strip()) for line in text.splitlines()), 20,
                           "the frame was wiped:\n" + text)
        tmux.keys("Escape")
        self.check_given_back(tmux, "Esc", 0)

    def test_a_stop_gives_the_shell_its_terminal_and_fg_takes_it_again(self):
        # dash keeps no modes of its own for a stopped job: what it shows is
        # what the program left.
        tmux = Tmux(self.dir, "env -u DISPLAY -u WAYLAND_DISPLAY PS1='$ ' dash -i")
        self.addCleanup(tmux.close)
        tmux.wait_for("$")
        tmux.keys("-l", "%s %s" % (shlex.quote(harness.TONPLOT), shlex.quote(self.wav)))
        tmux.keys("Enter")
        tmux.wait_for("Press ENTER")
        tmux.keys("Enter")
        tmux.wait_for_status()
        os.kill(tmux.program_pid(), signal.SIGTSTP)
        harness.wait_until(lambda: tmux.flags() == (False, True, False),
                           "the main screen, the cursor and no mouse reports back", TIMEOUT)
        # The quotes keep the typed line from reading as stty's end.
        tmux.keys("-l", "stty -a; echo MODES-''-SHOWN")
        tmux.keys("Enter")
        text = tmux.wait_for("MODES--SHOWN")
        modes = text.rsplit("MODES-''-SHOWN", 1)[1].split()
        self.assertTrue("icanon" in modes and "echo" in modes and "-icanon" not in modes,
                        "modes while stopped: " + text)
        tmux.keys("-l", "fg")
        tmux.keys("Enter")
        self.assertEqual(tmux.wait_for_status(), (0, 90))
        self.assertEqual(tmux.flags(), (True, False, True), "the view not taken again after fg")
        tmux.keys("Right")
        tmux.wait_for_status((640, 90))
        tmux.keys("Escape")
        harness.wait_until(lambda: tmux.flags() == (False, True, False), "the shell after Esc",
                           TIMEOUT)

    def check_signal(self, number):
        tmux = self.start()
        os.kill(tmux.program_pid(), number)
        self.check_given_back(tmux, signal.Signals(number).name, 128 + number)

    def test_ctrl_c(self):
        tmux = self.start()
        tmux.keys("C-c")
        self.check_given_back(tmux, "Ctrl-C", 255, "^C")

    def test_sigterm(self):
        self.check_signal(signal.SIGTERM)

    def test_sighup(self):
        self.check_signal(signal.SIGHUP)

    def test_sigsegv(self):
        # The crash must leave no core file behind.
        limits = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (0, limits[1]))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_CORE, limits)
        self.check_signal(signal.SIGSEGV)

    @unittest.skipUnless(tool_present("strace"), "needs strace")
    def test_a_run_time_error(self):
        tmux = self.start(self.failing_page_read())
        tmux.keys("Right")
        self.check_given_back(tmux, "a run-time error", 100, "Runtime error 100 at 0002:0020.")

    def failing_page_read(self):
        """strace's arguments that make the read of the second page fail (EIO).
        The reads of the file before the prompt are counted in a run that stops
        there; the first page's read follows them."""
        traced = subprocess.run(
            ["strace", "-qq", "-P", self.wav, "-e", "trace=read", harness.TONPLOT, self.wav],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            timeout=TIMEOUT)
        reads = sum(line.startswith("read(") for line in traced.stderr.decode().splitlines())
        self.assertEqual(traced.returncode, 0)
        self.assertGreater(reads, 0, "strace counted no reads")
        return ["strace", "-o", os.devnull, "-qq", "-P", self.wav, "-e", "trace=read",
                "-e", "inject=read:error=EIO:when=%d" % (reads + 2)]


def broken_line(grid, cols, rows):
    """None when the centre line, the frame lines and the marker each take the
    same sub-pixel rows in every column of the frame, else what differs."""
    left, right = symbols_frame(cols, rows)
    for name, colour, count in (("centre", WHITE, 1), ("frame", RED, 2), ("marker", YELLOW, 1)):
        # The capture leaves out a row's trailing blanks.
        taken = {tuple(y for y, row in enumerate(grid) if x < len(row) and row[x] is not None
                       and near(row[x], PALETTE[colour], TABLE_TOLERANCE))
                 for x in range(2 * left, 2 * right)}
        if len(taken) != 1 or len(taken.pop()) != count:
            return "the %s line in sub-pixel rows %s" % (name, sorted(taken)[:3])
    return None


@unittest.skipUnless(tool_present("tmux", "xterm", *IMAGE_TOOLS),
                     "needs tmux, xterm, Xvfb, xdotool, import")
class TmuxClients(TerminalCase):
    """tmux between the program and the terminals attached to its session:
    tmux says it has sixel whenever it was built with it, but draws the
    images only on the terminals that have sixel too, and drops an image
    that text is written over. The frame must reach every terminal
    attached."""

    def start(self, name, terminal, size=(100, 34)):
        """The program in a tmux pane of the size, with the terminal attached
        (at that size), confirmed with Enter once tmux has the terminal's
        answers: (tmux, desktop, the terminal's window)."""
        tmux = Tmux(self.dir, run_in_shell(harness.TONPLOT, self.wav), *size)
        self.addCleanup(tmux.close)
        tmux.wait_for("Press ENTER")
        desktop = Desktop("1024x768")
        self.addCleanup(desktop.close)
        window = tmux.attach(desktop, terminal, "e2e-" + name)
        tmux.keys("Enter")
        return tmux, desktop, window

    def check_shown(self, desktop, name, window):
        wait_for_shot(lambda: desktop.screenshot(window),
                      lambda shot: waveform_missing(shot, TABLE_TOLERANCE),
                      "the waveform in " + name, "e2e-tmux-" + name)

    def test_terminals_without_sixel_get_block_symbols(self):
        # A VT340 attached later sees the same block symbols.
        clients = [("xterm", lambda command, title: xterm(command, title, size="100x34"))]
        if tool_present("kitty"):
            clients.append(("kitty", kitty))
        for name, terminal in clients:
            with self.subTest(terminal=name):
                tmux, desktop, window = self.start(name, terminal)
                self.check_shown(desktop, name, window)
                self.assertTrue(any(symbol in tmux.text() for symbol in QUADRANTS if symbol != " "),
                                "no block symbols in the pane:\n" + tmux.text())
                vt340 = tmux.attach(desktop, lambda command, title: xterm_vt340(
                    command, title, "100x34"), "e2e-vt340")
                self.check_shown(desktop, name + "-then-vt340", vt340)

    def test_a_terminal_with_sixel(self):
        # Sixel (from tmux 3.4 on, where it is built with it) or block
        # symbols. At scale 1 the frame's texts are the image's own; shrunk,
        # they are terminal text, over which tmux would drop the image.
        tmux, desktop, window = self.start("vt340", lambda command, title: xterm_vt340(
            command, title, "110x42"), (110, 42))
        self.check_shown(desktop, "vt340", window)
        # Later pages too: tmux 3.4 and later draw the images themselves, from
        # the ones they keep.
        for _ in range(3):
            tmux.keys("Right")
        # Block symbols show the status text in the pane; an image does not.
        wait_until(lambda: status_line(tmux.text()) in (None, (3 * PAGE, 90)), "the third page")
        self.check_shown(desktop, "vt340-paged", window)
        # To 100x34 cells of 6x13 pixels, inside a border of 2.
        desktop.tool("xdotool", "windowsize", window, "604", "446")
        self.check_shown(desktop, "vt340-shrunk", window)

    def test_a_terminal_without_sixel_attached_later(self):
        # Larger than the VT340, so the frame stays at scale 1: it is the
        # terminal's own lack of sixel that must turn the frame to symbols.
        tmux, desktop, window = self.start("vt340", lambda command, title: xterm_vt340(
            command, title, "110x42"), (110, 42))
        self.check_shown(desktop, "vt340", window)
        later = tmux.attach(desktop, lambda command, title: xterm(command, title, size="120x46"),
                            "e2e-xterm")
        self.check_shown(desktop, "xterm-attached-later", later)


def waveform_missing(shot, tolerance):
    """None when the screenshot shows the frame with its waveform whole, at
    whatever size and in whatever way the terminal draws it: under the blue
    status bar, a red frame line above and below, the white centre line
    between them, and green in nearly every column of the frame, on both
    sides of the centre line; else what is missing."""
    width, height, data = shot
    known = {}

    def colour_of(pixel):
        if pixel not in known:
            known[pixel] = next((c for c in (BLUE, RED, WHITE, GREEN)
                                 if near(pixel, PALETTE[c], tolerance)), None)
        return known[pixel]

    grid = [[colour_of(data[i:i + 3]) for i in range(y * width * 3, (y + 1) * width * 3, 3)]
            for y in range(height)]
    # The status bar: the longest run of blue in any row.
    bar_y, left, right = max(((y, *longest_run(row, BLUE)) for y, row in enumerate(grid)),
                             key=lambda found: found[2] - found[1])
    if right - left < width // 4:
        return "no status bar"
    columns = range(left, right)

    def across(colour, rows):
        return [y for y in rows if sum(grid[y][x] == colour for x in columns) >= 0.9 * len(columns)]

    red = across(RED, range(bar_y + 1, height))
    if len(red) < 2:
        return "no frame lines under the status bar (rows %s)" % red
    white = across(WHITE, range(red[0] + 1, red[-1]))
    if not white:
        return "no centre line between the frame lines (rows %d-%d)" % (red[0], red[-1])
    above = {x for x in columns for y in range(red[0], white[0]) if grid[y][x] == GREEN}
    below = {x for x in columns for y in range(white[-1], red[-1]) if grid[y][x] == GREEN}
    if len(above | below) < 0.9 * len(columns) or min(len(above), len(below)) < len(columns) / 4:
        return "green in %d columns above and %d below the centre line, of %d" % (
            len(above), len(below), len(columns))
    return None


def longest_run(row, colour):
    """(first, end) of the longest run of the colour in the row."""
    best, start = (0, 0), None
    for x, found in enumerate(row + [None]):
        if found == colour and start is None:
            start = x
        elif found != colour and start is not None:
            best = max(best, (start, x), key=lambda run: run[1] - run[0])
            start = None
    return best


def end_process(process):
    """Ends a terminal that a failed case left open."""
    if process.poll() is None:
        process.kill()
        process.wait()


def vga_number(ansi):
    """The VGA colour number of an ANSI one: blue and red swap bits."""
    return (ansi & 10) | (ansi & 1) << 2 | (ansi & 4) >> 2


class LinuxConsole(TerminalCase):
    """TERM=linux: the console's palette holds the VGA colours while the view
    is shown and is given back on every way out; the frame uses the half
    blocks the console's font has, in its 16 colours."""

    PALETTE_SET = b"".join(b"\x1b]P%x%02x%02x%02x" % (entry, *PALETTE[vga_number(entry)])
                           for entry in range(16))
    QUADRANTS = [chr(code).encode() for code in range(0x2596, 0x25A0)]

    def test_palette_set_and_given_back(self):
        # The crash must leave no core file behind.
        limits = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (0, limits[1]))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_CORE, limits)
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "STY")}
        env["TERM"] = "linux"
        ways_out = [("Esc", "\x1b", 0), ("Ctrl-C", "\x03", 255),
                    ("SIGTERM", signal.SIGTERM, -signal.SIGTERM),
                    ("SIGSEGV", signal.SIGSEGV, -signal.SIGSEGV)]
        for name, end, status in ways_out:
            with self.subTest(way_out=name):
                run = PtyRun([harness.TONPLOT, self.wav], env=env)
                self.addCleanup(run.close)
                self.assertTrue(run.wait_for("Press ENTER"))
                run.send("\r")
                self.assertTrue(run.wait_for(b"\x1b[?2026l"), run.output[-200:])
                if isinstance(end, str):
                    run.send(end)
                else:
                    os.kill(run.proc.pid, end)
                self.assertEqual(run.finish(), status)
                view = run.output.split(b"\x1b[?1049h", 1)[1]
                self.assertIn(self.PALETTE_SET, view)
                given_back = view.rfind(b"\x1b]R")
                self.assertGreater(given_back, view.rfind(self.PALETTE_SET), name)
                self.assertGreater(given_back, view.rfind(b"\x1b[?1049l"), name)
                self.assertGreater(view.rfind(b"\x1b[?1000l"), view.rfind(b"\x1b[?1000h"), name)
                frame = view[:view.find(b"\x1b[?2026l")]
                self.assertIn("\u2580".encode(), frame)
                for quadrant in self.QUADRANTS:
                    self.assertNotIn(quadrant, frame)
                self.assertNotIn(b"38;5;", frame)
                self.assertNotIn(b"38;2;", frame)


class ImageTerminals(TerminalCase):
    def open_terminal(self, name, terminal):
        """The program in a terminal on its own X server, confirmed with Enter:
        (desktop, window, terminal process, status file, terminal size file)."""
        desktop = Desktop("1024x768")
        self.addCleanup(desktop.close)
        status_file = os.path.join(self.dir, "status-" + name)
        size_file = os.path.join(self.dir, "size-" + name)
        command = "stty size > %s; env -u DISPLAY %s %s; echo $? > %s" % (
            shlex.quote(size_file), shlex.quote(harness.TONPLOT), shlex.quote(self.wav),
            shlex.quote(status_file))
        title = "e2e-" + name
        # Software OpenGL, for terminals that draw with it on a server without a GPU.
        env = dict(outside_multiplexers(desktop.env), LIBGL_ALWAYS_SOFTWARE="1")
        process = subprocess.Popen(terminal(command, title), env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(end_process, process)
        window = wait_until(lambda: desktop.window_named("^%s$" % title, visible=False),
                            "the %s window" % name, TIMEOUT)
        desktop.tool("xdotool", "windowfocus", "--sync", window)
        time.sleep(0.5)
        desktop.tool("xdotool", "key", "Return")
        return desktop, window, process, status_file, size_file

    def finish_terminal(self, name, desktop, process, status_file):
        """Esc ends the program with 0."""
        desktop.tool("xdotool", "key", "Escape")
        process.wait(timeout=TIMEOUT)
        with open(status_file) as f:
            self.assertEqual(f.read().strip(), "0", "Esc in " + name)

    def save_failing(self, name, shot):
        if not shot:
            return ""
        saved = os.path.join(output_dir(), "e2e-%s.png" % name)
        write_png(saved, shot)
        return saved

    def check_frames(self, name, terminal, tolerance):
        """The frame drawn as an image in a terminal on its own X server
        matches the computed frame at scale 1 within the colour tolerance,
        centred in the window within a cell: before and after a key, after
        more keys than a terminal keeps images (xterm keeps 16), and at the
        end, where a further End changes nothing; the later ones once the
        window was drawn anew from what the terminal keeps. Esc ends with 0."""
        fixture = wavs.read_wav(self.wav)
        desktop, window, process, status_file, size_file = self.open_terminal(name, terminal)
        last = {"shot": None, "problem": "no screenshot"}

        def frame_shown(position):
            shot = desktop.screenshot(window)
            if shot is None:
                return None
            last["shot"] = shot
            corner = find_frame(shot, tolerance)
            last["problem"] = "no status bar" if corner is None else compare_near(
                shot, expected_frame(fixture, position, 90), *corner, tolerance)
            if last["problem"] is None:
                last["problem"] = off_centre(shot, corner, size_file)
            return last["problem"] is None and shot

        many = 20
        steps = ((0, [], False), (PAGE, ["Right"], False),
                 (many * PAGE, ["Right"] * (many - 1), True), (END, ["End"], True),
                 (END, ["End"], True))
        for position, keys, drawn_anew in steps:
            for key in keys:
                desktop.tool("xdotool", "key", key)
            try:
                if drawn_anew:
                    # Once the last key's frame is shown, the window is unmapped
                    # and mapped again: the terminal draws it from what it kept.
                    wait_until(lambda: frame_shown(position), "the frame", TIMEOUT)
                    desktop.tool("xdotool", "windowunmap", "--sync", window)
                    desktop.tool("xdotool", "windowmap", "--sync", window)
                    desktop.tool("xdotool", "windowfocus", "--sync", window)
                wait_until(lambda: frame_shown(position), "the frame", TIMEOUT)
            except AssertionError:
                saved = self.save_failing("%s-%d" % (name, position), last["shot"])
                self.fail("%s frame at %d: %s %s" % (name, position, last["problem"], saved))
        self.finish_terminal(name, desktop, process, status_file)

    @unittest.skipUnless(tool_present("xterm", *IMAGE_TOOLS), "needs xterm, Xvfb, xdotool, import")
    def test_xterm_sixel(self):
        self.check_frames("xterm-sixel", xterm_vt340, SIXEL_TOLERANCE)

    @unittest.skipUnless(tool_present("kitty", *IMAGE_TOOLS), "needs kitty, Xvfb, xdotool, import")
    def test_kitty(self):
        self.check_frames("kitty", kitty, KITTY_TOLERANCE)

    @unittest.skipUnless(tool_present("kitty", *IMAGE_TOOLS), "needs kitty, Xvfb, xdotool, import")
    def test_kitty_below_scale_1(self):
        # The texts are terminal text over the image: each on its bar's colour,
        # and each bar one even rectangle, with nothing of the image showing
        # in or beside the text's cells.
        desktop, window, process, status_file, _ = self.open_terminal("kitty-small", kitty_small)
        last = {"shot": None, "problem": "no screenshot"}

        def texts_on_bars():
            last["shot"] = desktop.screenshot(window)
            last["problem"] = last["shot"] and (
                text_off_bar(last["shot"], PALETTE[WHITE], PALETTE[BLUE])
                or text_off_bar(last["shot"], PALETTE[RED], PALETTE[GREY]))
            return last["shot"] and last["problem"] is None

        try:
            wait_until(texts_on_bars, "the texts on their bars", TIMEOUT)
        except AssertionError:
            saved = self.save_failing("kitty-small", last["shot"])
            self.fail("kitty below scale 1: %s %s" % (last["problem"], saved))
        self.finish_terminal("kitty-small", desktop, process, status_file)


def off_centre(shot, corner, size_file):
    """None when the 640x480 frame at the corner is centred in the window
    within a cell, else how far it is off."""
    width, height, _ = shot
    with open(size_file) as f:
        rows, cols = (int(n) for n in f.read().split())
    for axis, start, room, size, cell in (("left", corner[0], width, 640, width // cols),
                                          ("top", corner[1], height, 480, height // rows)):
        if abs(start - (room - size) / 2) > cell:
            return "%s %d, not %d within a cell of %d" % (axis, start, (room - size) // 2, cell)
    return None


def text_off_bar(shot, text, bar):
    """None when every row showing the bar's colour shows, from its first
    pixel of it to its last, only the bar and the text's colour (or the
    font's blends of them), else the first pixel that is neither."""
    width, height, data = shot
    found = False
    for y in range(height):
        row = [tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
        columns = [x for x, pixel in enumerate(row) if pixel == bar]
        if not columns:
            continue
        found = True
        for x in range(columns[0], columns[-1] + 1):
            if not all(min(t, b) - 8 <= p <= max(t, b) + 8 for p, t, b in zip(row[x], text, bar)):
                return "row %d column %d: %s beside the bar %s" % (y, x, bytes(row[x]).hex(),
                                                                   bytes(bar).hex())
    return None if found else "no bar %s" % bytes(bar).hex()


@unittest.skipUnless(tool_present("tmux", "screen"), "needs tmux and screen")
class ScreenInsideTmux(TerminalCase):
    """GNU screen started in a tmux pane: the program sees screen's TERM and
    STY and the TMUX it inherited. screen drops 24-bit colour: the frame must
    come in the colours screen's TERM names, or it has none at all."""

    @staticmethod
    def ansi_colours(capture):
        """The VGA colour numbers of the 16 ANSI colours the capture's SGR
        sequences set (bold aside)."""
        found = set()
        for params in re.findall(r"\x1b\[([0-9;]*)m", capture):
            numbers = [int(p) if p else 0 for p in params.split(";")]
            i = 0
            while i < len(numbers):
                n = numbers[i]
                if n in (38, 48):  # a colour of a table or 24-bit: not one of the 16
                    i += 3 if numbers[i + 1:i + 2] == [5] else 5
                    continue
                if 30 <= n <= 37 or 40 <= n <= 47:
                    found.add(vga_number(n % 10))
                if 90 <= n <= 97 or 100 <= n <= 107:
                    found.add(vga_number(n % 10 + 8))
                i += 1
        return found

    def test_the_frame_keeps_its_colours(self):
        screens = os.path.join(self.dir, "screens")
        os.mkdir(screens, 0o700)  # screen refuses a directory others may enter
        # No screenrc of the user's or the system's. A screen that detached when
        # tmux ended would keep the program running.
        screenrc = os.path.join(self.dir, "screenrc")
        with open(screenrc, "w") as f:
            f.write("autodetach off\n")
        wanted = {"green": GREEN, "red": RED, "blue": BLUE, "grey": GREY}
        for term in ("screen", "screen-256color"):
            with self.subTest(term=term):
                wrapper = ("env", "SCREENDIR=" + screens, "SYSSCREENRC=/dev/null", "screen",
                           "-c", screenrc, "-q", "-T", term)
                tmux = Tmux(self.dir, run_in_shell(harness.TONPLOT, self.wav, wrapper))
                self.addCleanup(tmux.close)
                tmux.wait_for("Press ENTER")
                tmux.keys("Enter")
                self.assertEqual(tmux.wait_for_status(), (0, 90))
                capture = tmux.coloured()
                ansi = self.ansi_colours(capture)
                # A screen that maps a 256-colour table down to the 16 colours
                # (screen 5 does) still shows every colour of the frame.
                table = colours_in(capture) if term == "screen-256color" else []
                missing = [name for name, colour in wanted.items()
                           if colour not in ansi and
                           not any(near(c, PALETTE[colour], TABLE_TOLERANCE) for c in table)]
                self.assertEqual(missing, [], "colours missing from the pane:\n" + capture)
                tmux.keys("Escape")
                text = tmux.wait_for(MODES_SHOWN)
                self.assertIn("STATUS=0\n", text)


if __name__ == "__main__":
    harness.main()
