#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""The pointer: the wheel pages as the keys do, and the sample under the
pointer is read out beside the frame, never in it. In the window under an
Xvfb of its own (xdotool's wheel buttons and moves), in the window on a
headless sway (a virtual pointer), in the terminal (a tmux pane fed the
terminal's mouse reports), and in an xterm set to turn the wheel into arrow
keys, which it does only while no mouse reports are asked for.

Usage: e2e_pointer.py TONPLOT [unittest arguments, such as -k NAME]
"""

import json
import os
import shlex
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import tool_present, wait_until, wavs  # noqa: E402
from harness.desktop import Desktop, Viewer, wait_for_shot  # noqa: E402
from harness.frame import LONG_STEP, PAGE, compare, expected_frame  # noqa: E402
from harness.ptyrun import PtyRun  # noqa: E402
from harness.terminal import TIMEOUT, Tmux, run_in_shell, sub_pixels, xterm  # noqa: E402
from harness.wayland_pointer import HORIZONTAL, VirtualPointer  # noqa: E402
import e2e_wayland  # noqa: E402

WINDOW_TOOLS = ("Xvfb", "xdotool", "import")
# The window's frame at 2 screen pixels a frame pixel on a 1,920x1,080 desktop.
SCALE = 2
END = wavs.DATA_LENGTH - PAGE
# The samples the last page shows: the file ends before the chunk does.
LAST_PAGE_SAMPLES = wavs.SAMPLES_IN_FILE - END


def readout(path, position, column):
    """The readout of a column of the page at the position, from the file's
    own bytes: the sample, its offset, its time and its byte."""
    with open(path, "rb") as f:
        data = f.read()
    tag = data.rfind(b"data", 36, 1060)
    (length,) = struct.unpack_from("<i", data, tag + 4)
    (rate,) = struct.unpack_from("<i", data, 24)
    sample = position + column
    offset = tag + 8 + sample
    if sample >= length or offset >= len(data):
        return "no sample"
    byte = data[offset]
    drawn = byte - 128
    return "sample %d at offset %d, %.*f s: 0x%02X = %d = %s" % (
        sample, offset, len(str(rate)), sample / rate, byte, byte,
        "%+d" % drawn if drawn else "0")


@unittest.skipUnless(tool_present(*WINDOW_TOOLS), "needs %s" % ", ".join(WINDOW_TOOLS))
class Window(wavs.FixtureCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop = Desktop("1920x1080")
        cls.file = wavs.read_wav(cls.wav)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        super().tearDownClass()

    def start(self):
        viewer = Viewer(self.desktop, harness.TONPLOT, self.wav)
        self.addCleanup(viewer.close)
        self.shows(viewer, 0, 90, "the first page")
        return viewer

    def shows(self, viewer, position, level, what):
        viewer.wait_for_frame(expected_frame(self.file, position, level), SCALE, what)

    def point_at(self, viewer, column, row=240):
        self.desktop.tool("xdotool", "mousemove", "--window", viewer.window,
                          str(column * SCALE + 1), str(row * SCALE + 1))

    def wheel(self, button, notches=1, ctrl=False):
        held = ["keydown", "ctrl"] if ctrl else []
        self.desktop.tool("xdotool", *held, "click", "--repeat", str(notches), "--delay", "30",
                          button, *(["keyup", "ctrl"] if ctrl else []))

    def title_is(self, viewer, wanted):
        def title():
            name = self.desktop.tool("xdotool", "getwindowname", viewer.window).stdout
            return name.decode().rstrip("\n")
        wait_until(lambda: title() == wanted, "the title %r (it is %r)" % (wanted, title()),
                   TIMEOUT)

    def end_with_esc(self, viewer):
        viewer.keys("Escape")
        status, _, err = viewer.finish()
        self.assertEqual((status, err), (0, ""))

    def test_the_wheel_pages_as_the_keys_do(self):
        viewer = self.start()
        self.point_at(viewer, 320)
        # Frames pixel for pixel those of Right, "+", "-" and Left.
        steps = [("5", 3, False, 3 * PAGE), ("5", 1, True, 3 * PAGE + LONG_STEP),
                 ("4", 1, True, 3 * PAGE), ("4", 1, False, 2 * PAGE),
                 ("6", 1, False, PAGE), ("7", 1, False, 2 * PAGE)]
        for button, notches, ctrl, position in steps:
            self.wheel(button, notches, ctrl)
            self.shows(viewer, position, 90, "%d notches of button %s%s" % (
                notches, button, " with Ctrl" if ctrl else ""))
        # At the end a notch forward is ignored: Up, sent after it, shows the
        # same page.
        viewer.keys("End")
        self.shows(viewer, END, 90, "End")
        self.wheel("5")
        viewer.keys("Up")
        self.shows(viewer, END, 91, "a notch forward at the end")
        self.end_with_esc(viewer)

    def test_the_title_reads_out_the_sample_under_the_pointer(self):
        viewer = self.start()
        plain = "tonplot - " + self.wav
        for column in (3, 250, 639):
            self.point_at(viewer, column, 100 + column // 2)
            self.title_is(viewer, plain + " - " + readout(self.wav, 0, column))
            # The frame stays as it was, pixel for pixel.
            self.shows(viewer, 0, 90, "the pointer at column %d" % column)
        # Paged under the pointer, the readout follows the page.
        viewer.keys("End")
        self.shows(viewer, END, 90, "End")
        self.title_is(viewer, plain + " - no sample")
        self.point_at(viewer, LAST_PAGE_SAMPLES - 1)
        self.title_is(viewer, plain + " - " + readout(self.wav, END, LAST_PAGE_SAMPLES - 1))
        self.point_at(viewer, LAST_PAGE_SAMPLES)
        self.title_is(viewer, plain + " - no sample")
        # Off the window, the title names the file alone.
        self.desktop.tool("xdotool", "mousemove", "0", "0")
        self.title_is(viewer, plain)
        self.shows(viewer, END, 90, "the pointer gone")
        self.end_with_esc(viewer)


@unittest.skipUnless(tool_present(*e2e_wayland.TOOLS), "needs %s" % ", ".join(e2e_wayland.TOOLS))
class Wayland(e2e_wayland.WaylandDesktop, unittest.TestCase):
    """The window tiled over a 1,920x1,080 output, the frame at scale 2 in
    its middle."""

    OUTPUT, SCALE = "1920x1080", 1
    LEFT, TOP = (1920 - 2 * 640) // 2, (1080 - 2 * 480) // 2

    def start(self):
        viewer = self.viewer()
        viewer.wait_for_frame(expected_frame(self.wav, 0, 90), "first page")
        pointer = VirtualPointer(self.desktop.env)
        self.addCleanup(pointer.close)
        # A pointer just made reaches the window once the desktop has told it
        # of the new device: until the title reads out, it may be lost.
        wanted = "tonplot - %s - %s" % (self.wav_path, readout(self.wav_path, 0, 320))
        deadline = time.monotonic() + TIMEOUT
        while self.title(viewer) != wanted and time.monotonic() < deadline:
            self.point_at(pointer, 320)
            time.sleep(0.1)
        self.title_is(viewer, wanted)
        self.rest(pointer)
        return viewer, pointer

    def rest(self, pointer):
        """The pointer over the window's black margin, off the frame: the
        desktop draws it into its screenshots."""
        pointer.move_to(self.LEFT // 2, 540, 1920, 1080)

    def shows(self, viewer, position, level, what):
        """The frame, pixel for pixel, with the pointer resting beside it."""
        wait_for_shot(self.desktop.screenshot,
                      lambda shot: compare(shot, expected_frame(self.wav, position, level), 2,
                                           self.LEFT, self.TOP),
                      what, "pointer-wayland-" + what)

    def point_at(self, pointer, column, row=240):
        pointer.move_to(self.LEFT + 2 * column, self.TOP + 2 * row, 1920, 1080)

    def title(self, viewer):
        nodes = [json.loads(self.desktop.run("swaymsg", "-t", "get_tree").stdout or "{}")]
        while nodes:
            node = nodes.pop()
            if node.get("pid") == viewer.process.pid:
                return node.get("name")
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def title_is(self, viewer, wanted):
        wait_until(lambda: self.title(viewer) == wanted,
                   "the title %r (it is %r)" % (wanted, self.title(viewer)), TIMEOUT)

    def test_the_wheel_pages_as_the_keys_do(self):
        viewer, pointer = self.start()
        for notches, axis, position in ((1, 0, PAGE), (1, 0, 2 * PAGE), (1, 0, 3 * PAGE),
                                        (-1, 0, 2 * PAGE), (1, HORIZONTAL, 3 * PAGE)):
            pointer.scroll(notches, axis)
            self.shows(viewer, position, 90, "wheel to %d" % position)
        # Ctrl held on a keyboard of its own while the wheel turns.
        ctrl = self.desktop.start("wtype", "-s", e2e_wayland.SETTLE_MS, "-M", "ctrl", "-s", "1500",
                                  "-m", "ctrl", "-s", e2e_wayland.SETTLE_MS)
        time.sleep(1.0)
        pointer.scroll(1)
        ctrl.wait(timeout=TIMEOUT)
        self.shows(viewer, 3 * PAGE + LONG_STEP, 90, "Ctrl+wheel")
        self.desktop.type("-k", "End")
        self.shows(viewer, END, 90, "End")
        pointer.scroll(1)
        self.desktop.type("-k", "Up")
        self.shows(viewer, END, 91, "a notch forward at the end")
        self.desktop.type("-k", "Escape")
        self.expect_end(viewer, 0, "Esc")

    def test_the_title_reads_out_the_sample_under_the_pointer(self):
        viewer, pointer = self.start()
        plain = "tonplot - " + self.wav_path
        for column in (0, 123, 639):
            self.point_at(pointer, column)
            self.title_is(viewer, plain + " - " + readout(self.wav_path, 0, column))
        self.desktop.type("-k", "End")
        self.title_is(viewer, plain + " - no sample")
        # Over the black margin, off the frame; the frame as the keys left it.
        self.rest(pointer)
        self.title_is(viewer, plain)
        self.shows(viewer, END, 90, "the pointer moved over the frame")
        self.desktop.type("-k", "Escape")
        self.expect_end(viewer, 0, "Esc")


def settled(tmux):
    """The pane as shown (the cells' colours, not the sequences that set them)
    once the frame has all come: the same twice running."""
    shown = [sub_pixels(tmux.coloured()) for _ in range(2)]
    return shown[0] == shown[1] and shown[0]


def report(button, col, row, final="M"):
    """A mouse report in the SGR form, as tmux's send-keys -H takes it."""
    return ["%02x" % byte for byte in b"\x1b[<%d;%d;%d%s" % (button, col, row, final.encode())]


@unittest.skipUnless(tool_present("tmux"), "needs tmux")
class Terminal(wavs.FixtureCase):
    """The program in a tmux pane of 80x40 cells, which holds the block
    symbols' frame with rows to spare below it; tmux answers at once, so
    the pointer's moves are reported too."""

    COLS, ROWS = 80, 40

    def start(self):
        tmux = Tmux(self.dir, run_in_shell(harness.TONPLOT, self.wav), self.COLS, self.ROWS)
        self.addCleanup(tmux.close)
        tmux.wait_for("Press ENTER")
        tmux.keys("Enter")
        tmux.wait_for_status()
        self.assertEqual(tmux.flags(), (True, False, True), "the view with the mouse reported")
        return tmux

    def end_with_esc(self, tmux):
        tmux.keys("Escape")
        wait_until(lambda: "STATUS=0" in tmux.text(), "the status", TIMEOUT)
        self.assertEqual(tmux.flags(), (False, True, False), "given back after Esc")

    def test_the_wheel_pages_as_the_keys_do(self):
        # Two runs, one paged with the wheel, one with the keys: the same pane
        # at each step. A frame of block symbols depends on the one before it,
        # so each run takes the same steps.
        by_wheel, tmux = self.start(), self.start()
        for position in (PAGE, 2 * PAGE, 3 * PAGE):
            by_wheel.keys("-H", *report(65, 40, 20))
            tmux.keys("Right")
            for run in (by_wheel, tmux):
                run.wait_for_status((position, 90))
            wait_until(lambda: settled(by_wheel) and settled(by_wheel) == settled(tmux),
                       "the same pane after the wheel and Right to %d" % position, TIMEOUT)
        by_wheel.keys("Escape")
        steps = [(81, 3 * PAGE + LONG_STEP), (80, 3 * PAGE), (64, 2 * PAGE), (67, 3 * PAGE),
                 (66, 2 * PAGE)]
        for button, position in steps:
            tmux.keys("-H", *report(button, 40, 20))
            tmux.wait_for_status((position, 90))
        tmux.keys("End")
        tmux.wait_for_status((END, 90))
        tmux.keys("-H", *report(65, 40, 20))
        tmux.keys("Up")
        self.assertEqual(tmux.wait_for_status((END, 91)), (END, 91))
        self.end_with_esc(tmux)

    def test_the_last_row_reads_out_the_sample_under_the_pointer(self):
        tmux = self.start()
        frame = tmux.coloured().splitlines()[:-1]

        def last_row_is(wanted):
            wait_until(lambda: tmux.text().splitlines()[-1].rstrip() == wanted,
                       "the last row %r" % wanted, TIMEOUT)

        # A cell is 8 frame columns wide here; the middle one's sample is read.
        for cell in (1, 40, 80):
            tmux.keys("-H", *report(35, cell, 20))
            last_row_is(readout(self.wav, 0, (cell - 1) * 8 + 4))
            self.assertEqual(tmux.coloured().splitlines()[:-1], frame,
                             "the frame with the pointer at cell %d" % cell)
        # Off the frame, and over its rows with a cell past the page's end.
        tmux.keys("-H", *report(35, 40, self.ROWS))
        last_row_is("")
        tmux.keys("End")
        tmux.wait_for_status((END, 90))
        tmux.keys("-H", *report(0, 60, 20))
        last_row_is("no sample")
        self.end_with_esc(tmux)


class ReportsInFlight(wavs.FixtureCase):
    """A terminal of the test's own that answers the attributes query: a move
    it reports just before it reads that the mouse is no longer reported must
    not reach the shell as typed text."""

    ANSWER = b"\x1b[?62;22c"

    def answer(self, run):
        """Answers every query the program has sent so far."""
        while run.output.count(b"\x1b[c") > self.answered:
            self.answered += 1
            run.send(self.ANSWER)

    def pump_until(self, run, text):
        deadline = time.monotonic() + TIMEOUT
        while text not in run.output:
            self.assertLess(time.monotonic(), deadline, "no %r in %r" % (text, run.output[-200:]))
            # Answered within milliseconds, as a local terminal does.
            run.wait_for(text, 0.002)
            self.answer(run)

    def test_a_move_reported_on_the_way_out_is_read_away(self):
        # What the shell would read after the program: whatever is left.
        script = '"$0" "$1"; stty -icanon min 0 time 5; echo LEFT; od -An -c; echo END'
        run = PtyRun(["sh", "-c", script, harness.TONPLOT, self.wav])
        self.addCleanup(run.close)
        self.answered = 0
        self.pump_until(run, b"Press ENTER")
        run.send("\r")
        self.pump_until(run, b"\x1b[?2026l")
        self.assertIn(b"\x1b[?1003h", run.output, "moves reported where the terminal answers")
        run.send(b"\x1b")
        run.wait_for(b"\x1b[?1000l")
        run.send(b"\x1b[<35;5;5M")
        time.sleep(0.05)
        self.answer(run)
        self.assertEqual(run.finish(), 0)
        self.assertIn(b"LEFT\r\nEND", run.output, "left for the shell: %r"
                      % run.output[run.output.rfind(b"LEFT"):])


@unittest.skipUnless(tool_present("xterm", "tmux", "Xvfb", "xdotool"),
                     "needs xterm, tmux, Xvfb, xdotool")
class AlternateScroll(wavs.FixtureCase):
    """xterm set to send the wheel as arrow keys in the alternate screen (its
    alternateScroll resource, on by default in VTE's terminals and Windows
    Terminal), attached to the program's tmux, which passes the mouse on as
    the program asks: there the wheel sends Down arrows, which would move the
    marker, until the program asks for the mouse; then it pages."""

    def test_the_wheel_pages_instead_of_moving_the_marker(self):
        desktop = Desktop("1024x768")
        self.addCleanup(desktop.close)
        # First what the wheel sends where nothing asks for the mouse, read
        # raw until it stops; then the program.
        arrows = os.path.join(self.dir, "arrows")
        read_wheel = ("import os, select, sys, termios, tty\n"
                      "modes = termios.tcgetattr(0)\n"
                      "tty.setraw(0)\n"
                      "print('WHEEL', end='\\r\\n', flush=True)\n"
                      "data = os.read(0, 1024)\n"
                      "while select.select([0], [], [], 0.5)[0]:\n"
                      "    data += os.read(0, 1024)\n"
                      "termios.tcsetattr(0, termios.TCSANOW, modes)\n"
                      "open(sys.argv[1], 'wb').write(data)\n")
        command = "%s -c %s %s; %s" % (shlex.quote(sys.executable), shlex.quote(read_wheel),
                                       shlex.quote(arrows),
                                       run_in_shell(harness.TONPLOT, self.wav))
        tmux = Tmux(self.dir, command)
        self.addCleanup(tmux.close)

        def scrolling_xterm(command, title):
            plain = xterm(command, title)
            return plain[:1] + ["-xrm", "*alternateScroll: true"] + plain[1:]

        window = tmux.attach(desktop, scrolling_xterm, "e2e-scroll")
        tmux.wait_for("WHEEL")
        desktop.tool("xdotool", "mousemove", "--window", window, "300", "250")

        def notches():
            desktop.tool("xdotool", "click", "--repeat", "3", "--delay", "50", "5")

        notches()
        tmux.wait_for("Press ENTER")
        with open(arrows, "rb") as f:
            sent = f.read()
        # xterm sends a few lines a notch.
        self.assertTrue(sent and sent == b"\x1b[B" * (len(sent) // 3), "the wheel sent %r" % sent)
        tmux.keys("Enter")
        tmux.wait_for_status((0, 90))
        notches()
        self.assertEqual(tmux.wait_for_status((3 * PAGE, 90)), (3 * PAGE, 90))
        tmux.keys("Escape")
        wait_until(lambda: "STATUS=0" in tmux.text(), "the status", TIMEOUT)


if __name__ == "__main__":
    harness.main()
