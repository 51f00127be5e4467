#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""End-to-end test of the window on a Wayland desktop with no X server: runs
the real program in a headless sway at output scales 1 and 2, types with wtype
and compares grim's screenshots, in physical pixels, with the frames computed
from the file.

Usage: e2e_wayland.py TONPLOT [unittest arguments, such as -k NAME]
"""

import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import tool_present, wait_until, wavs  # noqa: E402
from harness.frame import BLACK, HEIGHT, LONG_STEP, PAGE, PALETTE, WIDTH  # noqa: E402
from harness.desktop import program_result, wait_for_shot  # noqa: E402
from harness.frame import compare, expected_frame  # noqa: E402

TOOLS = ("sway", "swaymsg", "grim", "wtype", "setpriv")
TIMEOUT = 8.0
# wtype brings a keyboard of its own for each call and takes it away when it
# ends. A key typed before the program has bound that keyboard is lost, so
# each call first waits for the keyboard to settle in, and keeps it a little
# after the keys.
SETTLE_MS = "300"
# A key typed at once, by a keyboard that arrives with it, made SDL 2.26 and
# 2.32 crash in about one run in seven.
UNSETTLED_RUNS = 8


def ppm_image(data):
    """(width, height, RGB bytes) of a binary PPM file as grim writes it."""
    fields, position = [], 2
    if not data.startswith(b"P6"):
        return None
    while len(fields) < 3:
        while data[position:position + 1].isspace():
            position += 1
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(int(data[start:position]))
    width, height, _ = fields
    pixels = data[position + 1:]
    return (width, height, pixels) if len(pixels) == width * height * 3 else None


class Desktop:
    """A headless sway of our own, run with its tools as an unprivileged user:
    sway refuses to start as root."""

    def __init__(self, work, user, output, scale):
        self.work, self.scale = work, scale
        self.runtime = os.path.join(work, "runtime")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(work, "sway.config")
        with open(config, "w") as f:
            # Without borders or a title bar the window is the whole output.
            f.write("output HEADLESS-1 resolution %s scale %d\n" % (output, scale))
            f.write("xwayland disable\ndefault_border none\ndefault_floating_border none\n")
        self.as_user = []
        if user is not None:
            for path in (work, self.runtime):
                os.chown(path, user.pw_uid, user.pw_gid)
            self.as_user = ["setpriv", "--reuid", str(user.pw_uid), "--regid", str(user.pw_gid),
                            "--clear-groups"]
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
                    "XDG_RUNTIME_DIR": self.runtime}
        self.log = open(os.path.join(work, "sway.log"), "wb")
        self.server = subprocess.Popen(
            self.as_user + ["sway", "-c", config], stdout=self.log, stderr=subprocess.STDOUT,
            env=dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                     WLR_LIBINPUT_NO_DEVICES="1"))

        def sockets():
            names = os.listdir(self.runtime)
            display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (display[0], ipc[0]) if display and ipc else None

        try:
            display, ipc = wait_until(sockets, "sway's sockets", TIMEOUT)
        except AssertionError:
            self.close()
            raise AssertionError("sway did not start: %s" % self.sway_log()) from None
        self.env["WAYLAND_DISPLAY"] = display
        self.env["SWAYSOCK"] = os.path.join(self.runtime, ipc)

    def sway_log(self):
        with open(os.path.join(self.work, "sway.log"), "rb") as f:
            return f.read()[-600:].decode(errors="replace")

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.log.close()

    def run(self, *args):
        return subprocess.run(self.as_user + list(args), env=self.env, capture_output=True,
                              check=False)

    def start(self, *args, **options):
        return subprocess.Popen(self.as_user + list(args), env=self.env, **options)

    def type(self, *args):
        """Types with wtype: keys as -k NAME, modifiers as -M/-m NAME."""
        self.run("wtype", "-s", SETTLE_MS, *args, "-s", SETTLE_MS)

    def window_rect(self, pid):
        """The rectangle, in physical pixels, of the window of the process;
        None while it has none."""
        tree = self.run("swaymsg", "-t", "get_tree").stdout
        if not tree:
            return None
        nodes = [json.loads(tree)]
        while nodes:
            node = nodes.pop()
            if node.get("pid") == pid and node["rect"]["width"] > 0:
                rect = node["rect"]
                return tuple(rect[k] * self.scale for k in ("x", "y", "width", "height"))
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def screenshot(self):
        """(width, height, RGB bytes) of the whole output, in physical pixels."""
        return ppm_image(self.run("grim", "-t", "ppm", "-").stdout)


class Viewer:
    """The program on a file, confirmed with Enter, its window found."""

    def __init__(self, desktop, program, wav_path):
        self.desktop = desktop
        # SIGINT as the program's Ctrl-C, not ignored as a background job's.
        self.process = desktop.start(
            program, wav_path, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, restore_signals=True,
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.process.stdin.write(b"\r")
        self.process.stdin.flush()
        try:
            self.rect = wait_until(lambda: desktop.window_rect(self.process.pid), "a window",
                                   TIMEOUT)
        except AssertionError:
            self.process.kill()
            out, err = self.process.communicate()
            raise AssertionError("no window appeared; output %r %r" % (out, err)) from None

    def frame_problem(self, shot, expected):
        """None when the window shows the frame at the largest whole scale of
        its physical size, centred on black, else the first difference."""
        left, top, width, height = self.rect
        scale = min(width // WIDTH, height // HEIGHT)
        frame_left = left + (width - WIDTH * scale) // 2
        frame_top = top + (height - HEIGHT * scale) // 2
        problem = compare(shot, expected, scale, frame_left, frame_top)
        if problem is not None:
            return "at scale %d: %s" % (scale, problem)
        shot_width, _, data = shot
        black = bytes(PALETTE[BLACK])
        for y in range(top, top + height):
            row = data[(y * shot_width + left) * 3:(y * shot_width + left + width) * 3]
            inside = frame_top <= y < frame_top + HEIGHT * scale
            margins = (row[:(frame_left - left) * 3] + row[(frame_left - left + WIDTH *
                                                            scale) * 3:]) if inside else row
            if margins != black * (len(margins) // 3):
                return "row %d of the window: the margin is not black" % (y - top)
        return None

    def wait_for_frame(self, expected, what):
        """Returns once the window shows the frame (see wait_for_shot)."""
        wait_for_shot(self.desktop.screenshot, lambda shot: self.frame_problem(shot, expected),
                      what, "wayland-%d-%s" % (self.desktop.scale, what))

    def finish(self):
        """The status, stdout and stderr once the program has ended."""
        return program_result(self.process, self.kill, TIMEOUT)

    def kill(self):
        """Ends the program if a failed case left it running."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate(timeout=TIMEOUT)


class WaylandDesktop:
    """The program's window on one headless output; the subclasses give its
    size and scale. As root, sway and the program run as nobody."""

    OUTPUT = SCALE = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tonplot-wayland-")
        user = None
        if os.geteuid() == 0:
            user = pwd.getpwnam("nobody")
        cls.desktop = Desktop(cls.work, user, cls.OUTPUT, cls.SCALE)
        # The program, its modules beside it and the file, where the user can
        # read them whatever the build directory's parents allow.
        source = os.path.dirname(harness.TONPLOT)
        program = os.path.join(cls.work, "bin")
        os.mkdir(program)
        for name in os.listdir(source):
            if name == "tonplot" or (name.startswith("tonplot-") and name.endswith(".so")):
                shutil.copy(os.path.join(source, name), program)
        cls.program = os.path.join(program, "tonplot")
        cls.wav_path = os.path.join(cls.work, "fixture.wav")
        with open(cls.wav_path, "wb") as f:
            f.write(wavs.fixture_bytes())
        os.chmod(cls.work, 0o755)
        cls.wav = wavs.read_wav(cls.wav_path)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def viewer(self):
        viewer = Viewer(self.desktop, self.program, self.wav_path)
        self.addCleanup(viewer.kill)
        return viewer

    def expect_end(self, viewer, status, what):
        code, out, err = viewer.finish()
        self.assertEqual(code, status, "%s: status; stderr %r" % (what, err[-300:]))
        self.assertEqual(err, "", "%s: messages on stderr" % what)
        self.assertIsNone(self.desktop.window_rect(viewer.process.pid),
                          "%s: the window is still there" % what)
        return out


class WaylandWindow(WaylandDesktop):
    """The window's pages, keys and ways out."""

    def test_pages_and_keys(self):
        viewer = self.viewer()
        wav, end = self.wav, wavs.DATA_LENGTH - PAGE
        viewer.wait_for_frame(expected_frame(wav, 0, 90), "first page")
        steps = [
            (["-k", "Right"], 640, 90),
            (["-k", "End"], end, 90),  # a short page: the file ends before the chunk does
            (["-k", "Home"], 0, 90),
            (["-k", "KP_Add"], LONG_STEP, 90),
            # 0 and 45, the code of "-". Alt held as a key: SDL 3 sees no Alt in
            # wtype's modifier mask alone (-M alt).
            (["-P", "Alt_L", "-k", "x", "-p", "Alt_L"], 0, 90),
            (["-k", "KP_Add"], LONG_STEP, 90),
            (["-k", "KP_Subtract"], 0, 90),
            (["-k", "Up"], 0, 91),
            (["-k", "Down"], 0, 90),
            # Keys faster than the display refreshes: every one counts, and
            # the window catches up with the last.
            (["-k", "Up"] * 30 + ["-k", "Right"], 640, 120),
        ]
        for keys, position, level in steps:
            self.desktop.type(*keys)
            viewer.wait_for_frame(expected_frame(wav, position, level),
                                  "%s to %d level %d" % (keys[1], position, level))
        self.desktop.type("-k", "Escape")
        out = self.expect_end(viewer, 0, "Esc")
        self.assertIn("DATA found, pos=44, length=%d" % wavs.DATA_LENGTH, out)

    def test_a_keyboard_arriving_with_its_key_held(self):
        # The key itself may be lost; the program must live on and end as usual.
        for run in range(UNSETTLED_RUNS):
            with self.subTest(run=run):
                viewer = self.viewer()
                self.desktop.run("wtype", "-k", "Right")
                self.desktop.type("-k", "Home")
                self.assertIsNone(viewer.process.poll(), "ended after a key typed at once")
                viewer.wait_for_frame(expected_frame(self.wav, 0, 90), "Home after it")
                self.desktop.type("-k", "Escape")
                self.expect_end(viewer, 0, "Esc after a key typed at once")

    def test_ways_out(self):
        cases = [
            ("Esc", lambda v: self.desktop.type("-k", "Escape"), 0),
            ("close request",
             lambda v: self.desktop.run("swaymsg", "[pid=%d] kill" % v.process.pid), 0),
            ("SIGINT", lambda v: v.process.send_signal(signal.SIGINT), 255),
            ("Ctrl-C in the window",
             lambda v: self.desktop.type("-M", "ctrl", "-k", "c", "-m", "ctrl"), 255),
        ]
        # Twice over: an end that crashes or hangs only now and then shows.
        for what, action, status in cases * 2:
            with self.subTest(what):
                viewer = self.viewer()
                viewer.wait_for_frame(expected_frame(self.wav, 0, 90), what)
                self.desktop.type("-k", "Right")
                viewer.wait_for_frame(expected_frame(self.wav, 640, 90), what)
                action(viewer)
                out = self.expect_end(viewer, status, what)
                if status == 255:
                    self.assertTrue(out.endswith("^C\n"), "%s: %r" % (what, out[-40:]))


@unittest.skipUnless(tool_present(*TOOLS), "needs %s" % ", ".join(TOOLS))
class Scale1(WaylandWindow, unittest.TestCase):
    OUTPUT, SCALE = "1920x1080", 1


@unittest.skipUnless(tool_present(*TOOLS), "needs %s" % ", ".join(TOOLS))
class Scale2(WaylandWindow, unittest.TestCase):
    # 1,280x720 logical pixels: a window that drew in those would show the
    # frame at 2 physical pixels a frame pixel, where 3 fit.
    OUTPUT, SCALE = "2560x1440", 2


if __name__ == "__main__":
    harness.main()
