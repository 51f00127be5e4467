#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Drives the desktop window: the real program under an Xvfb of its own,
keys sent with xdotool, screenshots of the window compared pixel for pixel
with frames computed from the screen layout.

Usage: e2e_window.py TONPLOT [unittest arguments, such as -k NAME]
       e2e_window.py TONPLOT --screenshot OUT.png WAV
                                         save the first page of WAV as a PNG
"""

import os
import shutil
import signal
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import tool_present, wavs  # noqa: E402
from harness.desktop import Desktop, Viewer  # noqa: E402
from harness.ptyrun import PtyRun  # noqa: E402
from harness.frame import BLACK, HEIGHT, LONG_STEP, PAGE, PALETTE, WIDTH  # noqa: E402
from harness.frame import expected_frame, write_png  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import")
# 1,280x960 fits the 1,920x1,080 desktop with room to spare.
SCALE = 2
END = wavs.DATA_LENGTH - PAGE


def fixture_path(directory):
    """A path with a letter the font draws (u-umlaut, two bytes, one cell) and
    a character it has no glyph for, that runs past the right edge of the
    info bar."""
    folder = os.path.join(directory, "Aufnahmen-\u00fc\u65e5")
    os.makedirs(folder, exist_ok=True)
    start = os.path.join(folder, "fixture-")
    return start + "x" * max(1, 90 - len("File: " + start)) + ".wav"


@unittest.skipUnless(tool_present(*TOOLS), "needs %s" % ", ".join(TOOLS))
class Window(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tonplot-window-")
        cls.wav = wavs.read_wav(wavs.write(*os.path.split(fixture_path(cls.dir)),
                                           wavs.fixture_bytes()))
        cls.desktop = Desktop("1920x1080")

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        shutil.rmtree(cls.dir)

    def start(self, desktop=None):
        viewer = Viewer(desktop or self.desktop, harness.TONPLOT, self.wav.path)
        self.addCleanup(viewer.close)
        return viewer

    def frame(self, position, level):
        return expected_frame(self.wav, position, level)

    def end_with_esc(self, viewer):
        viewer.keys("Escape")
        status, out, err = viewer.finish()
        self.assertEqual((status, err), (0, ""), "after Esc; output ends %r" % out[-200:])
        self.assertIn("DATA found, pos=44, length=%d" % wavs.DATA_LENGTH, out)
        self.assertIsNone(viewer.desktop.window_named("^tonplot"),
                          "the window is still there after Esc")

    def test_title_names_the_file(self):
        viewer = self.start()
        name = self.desktop.tool("xdotool", "getwindowname", viewer.window).stdout.decode().strip()
        self.assertTrue(name.startswith("tonplot") and self.wav.path in name, name)
        self.end_with_esc(viewer)

    @unittest.skipUnless(tool_present("xprop"), "needs xprop")
    def test_every_title_is_set_with_format_characters_boxed(self):
        """A bidi control or an invisible character in the name is a box in
        the title, and no character keeps the title from being set (libX11
        refuses some in the C locale, the en dash and U+200D among them)."""
        names = [("abc\u202egnp.wav", "abc\u25a1gnp.wav"),  # would read "abcvaw.png"
                 ("a\u200db.wav", "a\u25a1b.wav"),
                 ("a\u2013e\u0301.wav", "a\u2013e\u0301.wav")]
        # Off the window, as over the frame the title reads out the sample
        # there; back to the middle of the screen afterwards.
        self.desktop.tool("xdotool", "mousemove", "0", "0")
        self.addCleanup(self.desktop.tool, "xdotool", "mousemove", "960", "540")
        for name, shown in names:
            with self.subTest(name=ascii(name)):
                path = wavs.write(self.dir, name, wavs.fixture_bytes())
                viewer = Viewer(self.desktop, harness.TONPLOT, path)
                self.addCleanup(viewer.close)
                # The window is found by the name SDL gives it; the program
                # sets _NET_WM_NAME itself just after.
                def net_wm_name(window=viewer.window):
                    text = self.desktop.tool("env", "LC_ALL=C.UTF-8", "xprop", "-id", window,
                                             "-notype", "_NET_WM_NAME").stdout.decode()
                    return None if "not found" in text else text
                title = harness.wait_until(net_wm_name, "the window's _NET_WM_NAME", harness.desktop.TIMEOUT)
                # Ended first: the next case must not find this window.
                self.end_with_esc(viewer)
                self.assertEqual(title, '_NET_WM_NAME = "tonplot - %s"\n'
                                 % os.path.join(self.dir, shown))

    def test_keys_move_and_change_the_level(self):
        viewer = self.start()
        viewer.wait_for_frame(self.frame(0, 90), SCALE, "first page")
        steps = [
            (["Right"], 640, 90),
            (["KP_Right"], 1280, 90),  # the keypad with NumLock off
            (["Left"], 640, 90),
            (["End"], END, 90),  # a short page: the file ends before the chunk does
            (["Home"], 0, 90),
            (["KP_End"], END, 90),
            (["KP_Home"], 0, 90),
            (["plus"], LONG_STEP, 90),
            # xdotool holds Alt with the keypad's + and - on newer keymaps, and
            # SDL 3 then types no text for them.
            (["KP_Add"], 2 * LONG_STEP, 90),
            (["minus"], LONG_STEP, 90),
            (["alt+x"], 0, 90),  # 0 and 45, the code of "-"
            (["plus"], LONG_STEP, 90),
            (["KP_Subtract"], 0, 90),
            (["Up"], 0, 91),
            (["Down"], 0, 90),
            (["KP_Up"], 0, 91),
            (["KP_Down"], 0, 90),
            (["a", "F1", "Next"], 0, 90),
        ]
        for names, position, level in steps:
            viewer.keys(*names)
            viewer.wait_for_frame(self.frame(position, level), SCALE,
                                  "%s to %d level %d" % (names[0], position, level))
        self.end_with_esc(viewer)

    def test_bursts_of_keys_all_count(self):
        # Keys faster than the screen refreshes, as a held-down key sends them:
        # every one counts, and the screen catches up with the last.
        viewer = self.start()
        viewer.keys(*(["Up"] * 30), "Right", delay_ms=0)
        viewer.wait_for_frame(self.frame(640, 120), SCALE, "burst of keys")
        viewer.keys(*(["Down"] * 120), "Left", delay_ms=0)
        viewer.wait_for_frame(self.frame(0, 20), SCALE, "long burst of keys")
        self.end_with_esc(viewer)

    def test_a_window_mapped_again_is_drawn_anew(self):
        viewer = self.start()
        viewer.keys("Right")
        viewer.wait_for_frame(self.frame(640, 90), SCALE, "second page")
        self.desktop.tool("xdotool", "windowunmap", "--sync", viewer.window)
        self.desktop.tool("xdotool", "windowmap", "--sync", viewer.window)
        viewer.wait_for_frame(self.frame(640, 90), SCALE, "mapped again")
        self.end_with_esc(viewer)

    def test_a_resized_window_centres_the_frame_in_black(self):
        # The largest whole scale that fits keeps the frame crisp.
        viewer = self.start()
        viewer.wait_for_frame(self.frame(0, 90), SCALE, "first page")
        width, height = 1000, 700
        left, top = (width - WIDTH) // 2, (height - HEIGHT) // 2
        self.desktop.tool("xdotool", "windowsize", "--sync", viewer.window, str(width),
                          str(height))
        _, _, data = viewer.wait_for_frame(self.frame(0, 90), 1, "resized", left, top)
        margins = data[:top * width * 3] + data[(top + HEIGHT) * width * 3:]
        for y in range(top, top + HEIGHT):
            row = data[y * width * 3:(y + 1) * width * 3]
            margins += row[:left * 3] + row[(left + WIDTH) * 3:]
        black = bytes(PALETTE[BLACK])
        self.assertEqual(margins, black * (len(margins) // 3), "margins not black")
        self.end_with_esc(viewer)

    def test_a_small_desktop_shows_the_frame_one_to_one(self):
        desktop = Desktop("1024x768")
        self.addCleanup(desktop.close)
        viewer = self.start(desktop)
        viewer.wait_for_frame(self.frame(0, 90), 1, "small desktop")
        self.end_with_esc(viewer)

    def check_way_out(self, action, want):
        viewer = self.start()
        action(viewer)
        status, out, err = viewer.finish()
        self.assertEqual((status, err), (want, ""), "output ends %r" % out[-200:])
        if want == 255:
            self.assertTrue(out.endswith("^C\n"), out[-40:])

    def test_close_request(self):
        self.check_way_out(lambda viewer: self.desktop.send_close_request(viewer.window), 0)

    def test_sigint(self):
        self.check_way_out(lambda viewer: viewer.process.send_signal(signal.SIGINT), 255)

    def test_ctrl_c_in_the_window(self):
        self.check_way_out(lambda viewer: viewer.keys("ctrl+c"), 255)


@unittest.skipUnless(tool_present(*TOOLS), "needs %s" % ", ".join(TOOLS))
class LostDesktop(wavs.FixtureCase):
    """The desktop goes away under the window of a program started from a
    terminal: the terminal gets its modes back and a line saying so."""

    def check_lost(self, action):
        desktop = Desktop("1024x768")
        self.addCleanup(desktop.close)
        run = PtyRun([harness.TONPLOT, self.wav], env=dict(desktop.env, TERM="xterm-256color"))
        self.addCleanup(run.close)
        self.assertTrue(run.wait_for("Press ENTER"), run.output)
        run.send("\r")
        window = harness.wait_until(lambda: desktop.window_named("^tonplot"), "a window",
                                    harness.desktop.TIMEOUT)
        action(desktop, window)
        status = run.finish()
        output = run.output.decode(errors="replace")
        self.assertEqual(status, 254, "output ends %r" % output[-200:])
        self.assertTrue(output.endswith("Display lost.\r\n"), output[-200:])
        self.assertNotIn("X Error", output)
        self.assertNotIn("XIO", output)
        lflag, iflag = run.terminal_modes()
        self.assertTrue(lflag & termios.ECHO and lflag & termios.ICANON and lflag & termios.ECHOCTL
                        and iflag & termios.ICRNL, "modes left: %x %x" % (lflag, iflag))

    def test_the_server_ends(self):
        def end_server(desktop, window):
            desktop.server.kill()
            desktop.server.wait()
        self.check_lost(end_server)

    def test_the_client_is_killed(self):
        self.check_lost(lambda desktop, window: desktop.tool("xdotool", "windowkill", window))

    def test_the_window_is_destroyed(self):
        self.check_lost(lambda desktop, window: desktop.destroy_window(window))


def take_screenshot(tonplot, out_path, path):
    desktop = Desktop("1024x768")  # small enough for the frame at scale 1
    try:
        viewer = Viewer(desktop, tonplot, path)
        try:
            shot = viewer.wait_for_frame(expected_frame(wavs.read_wav(path), 0, 90), 1,
                                         "screenshot")
            viewer.keys("Escape")
            viewer.finish()
        finally:
            viewer.close()
    finally:
        desktop.close()
    write_png(out_path, shot)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[2] == "--screenshot":
        if not tool_present(*TOOLS):
            sys.exit("needs %s" % ", ".join(TOOLS))
        take_screenshot(os.path.abspath(sys.argv[1]), sys.argv[3], sys.argv[4])
    else:
        harness.main()
