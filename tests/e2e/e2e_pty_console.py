#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Drives the console phase of the real program in a pseudo-terminal: usage,
report, prompt, Ctrl-C, exit statuses, and files written by other tools.

Usage: e2e_pty_console.py TONPLOT [unittest arguments, such as -k NAME]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import tool_present, wavs  # noqa: E402
from harness.ptyrun import PtyRun  # noqa: E402

CLEAR = b"\x1b[H\x1b[2J"
USAGE = (
    "USE: tonplot wavfile\n"
    "\n"
    " Control keys in graph mode:\n"
    " [Cursor-Left]\n"
    "[Cursor-Right] moving one page forward/back\n"
    "       [+] [-] moving 10 pages forward/back\n"
    "   [Cursor-Up]\n"
    " [Cursor-Down] change the \"sampling level\" \n"
    "         [ESC] Quit\n"
)
PROMPT = "Press ENTER to view the WAV file or ESC for quit"


def on_screen(text):
    """Text as a terminal receives it: LF goes out as CR LF."""
    return text.replace("\n", "\r\n").encode()


class ConsolePhase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tonplot = harness.TONPLOT
        cls.dir = tempfile.mkdtemp(prefix="tonplot-e2e-")
        os.chmod(cls.dir, 0o755)
        cls.good = wavs.write(cls.dir, "good.wav", wavs.wav_bytes(wavs.ramp(5000)))
        cls.bad = wavs.write(cls.dir, "bad.wav", wavs.wav_bytes(b"\x80" * 2000, bits=16))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def run_at_prompt(self, keys, path=None):
        run = PtyRun([self.tonplot, path or self.good])
        self.assertTrue(run.wait_for(PROMPT), run.output)
        run.send(keys)
        status = run.finish()
        modes = run.terminal_modes()
        run.close()
        return run.output, status, modes

    def test_usage_for_a_wrong_argument_count(self):
        for args in ([], [self.good, self.good]):
            with self.subTest(args=args):
                run = PtyRun([self.tonplot, *args])
                status = run.finish()
                run.close()
                self.assertEqual(status, 0)
                self.assertEqual(run.output, on_screen(USAGE))

    def test_report_and_prompt_for_a_good_file(self):
        output, status, _ = self.run_at_prompt("\x1b")
        self.assertEqual(status, 0)
        self.assertTrue(output.startswith(CLEAR), output)
        self.assertEqual(output[len(CLEAR):], on_screen(
            "WAVE file IDs found\nSample frequency = 11025\n8 bit samples, good.\n"
            "DATA found, pos=44, length=5000\n" + PROMPT + "\n"))

    def test_report_for_a_bad_file_ends_without_the_prompt(self):
        run = PtyRun([self.tonplot, self.bad])
        status = run.finish()
        run.close()
        self.assertEqual(status, 0)
        self.assertEqual(run.output, CLEAR + on_screen(
            "WAVE file IDs found\nSample frequency = 11025\nThis is not an 8 bit audio file\n"
            "DATA found, pos=44, length=2000\n"))

    def test_keys_other_than_enter_decline(self):
        for name, keys in [("Esc", "\x1b"), ("Space", " "), ("Right arrow", "\x1b[C"),
                           ("Up in application mode", "\x1bOA"), ("letter", "q")]:
            with self.subTest(key=name):
                output, status, (lflag, _) = self.run_at_prompt(keys)
                self.assertEqual(status, 0)
                self.assertTrue(output.endswith(on_screen(PROMPT + "\n")), output)
                self.assertTrue(lflag & termios.ECHO and lflag & termios.ICANON)

    def test_ctrl_c_at_the_prompt(self):
        output, status, (lflag, _) = self.run_at_prompt("\x03")
        self.assertEqual(status, 255)
        self.assertTrue(output.endswith(on_screen(PROMPT + "\n^C\n")), output)
        self.assertEqual(output.count(b"^C"), 1)
        self.assertTrue(lflag & termios.ECHO and lflag & termios.ICANON and lflag & termios.ECHOCTL)

    def test_ctrl_c_in_the_terminal_while_keys_come_from_a_pipe(self):
        # The terminal raises SIGINT; its own echo of "^C" must stay off.
        run = PtyRun([self.tonplot, self.good], stdin_from_pipe=True)
        self.assertTrue(run.wait_for(PROMPT))
        run.send("\x03")
        status = run.finish()
        lflag, _ = run.terminal_modes()
        run.close()
        self.assertEqual(status, 255)
        self.assertTrue(run.output.endswith(on_screen(PROMPT + "\n^C\n")), run.output)
        self.assertEqual(run.output.count(b"^C"), 1)
        self.assertTrue(lflag & termios.ECHOCTL)

    def test_enter_without_any_display_fails_to_start_graphics(self):
        # Standard output is a pipe and there is no desktop: no display can start.
        run = PtyRun([self.tonplot, self.good], stdout_to_pipe=True)
        self.assertTrue(run.wait_for(PROMPT))
        run.send("\r")
        status = run.finish()
        run.close()
        self.assertEqual(status, 1)
        self.assertTrue(run.pipe_output.endswith(
            (PROMPT + "\nGraphic driver error:Graphics error (-2)\n").encode()), run.pipe_output)

    def test_output_to_a_pipe_has_no_escape_sequences(self):
        result = subprocess.run([self.tonplot, self.good], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=10)
        # The end of standard input reads as Esc, so the prompt is declined.
        self.assertEqual(result.returncode, 0)
        self.assertNotIn(b"\x1b", result.stdout)
        self.assertNotIn(b"\r", result.stdout)
        self.assertEqual(result.stdout.decode(),
                         "WAVE file IDs found\nSample frequency = 11025\n8 bit samples, good.\n"
                         "DATA found, pos=44, length=5000\n" + PROMPT + "\n")
        usage = subprocess.run([self.tonplot], capture_output=True, timeout=10)
        self.assertEqual(usage.stdout.decode(), USAGE)

    def test_closed_standard_input_reads_as_esc(self):
        # The file must not take descriptor 0, or its bytes (all CR) would read as Enter.
        path = wavs.write(self.dir, "enters.wav", wavs.wav_bytes(b"\r" * 2000))
        result = subprocess.run([self.tonplot, path], preexec_fn=lambda: os.close(0),
                                capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.decode().endswith(PROMPT + "\n"), result.stdout)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_a_file_the_user_may_only_read_is_accepted(self):
        path = wavs.write(self.dir, "readonly.wav", wavs.wav_bytes(wavs.ramp(700)))
        os.chmod(path, 0o444)
        # The build tree may be closed to other users; the inspection needs no module.
        program = shutil.copy(self.tonplot, os.path.join(self.dir, "tonplot"))
        result = subprocess.run([program, path], stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=10, user=65534, group=65534, extra_groups=[])
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"DATA found, pos=44, length=700\n", result.stdout)

    def report_of(self, path):
        """(status, standard output) of a run whose standard input is empty."""
        result = subprocess.run([self.tonplot, path], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=10)
        return result.returncode, result.stdout.decode()

    @unittest.skipUnless(tool_present("sox"), "sox is not installed")
    def test_8_bit_mono_by_sox(self):
        path = wavs.by_sox(self.dir, "sox8.wav", "-r", "8000", "-b", "8", "-c", "1",
                           "-e", "unsigned-integer")
        status, report = self.report_of(path)
        self.assertEqual(status, 0)
        self.assertTrue(report.startswith(
            "WAVE file IDs found\nSample frequency = 8000\n8 bit samples, good.\n"
            "DATA found, pos=44, length=16000\n"), report)
        self.assertIn(PROMPT, report)

    @unittest.skipUnless(tool_present("sox"), "sox is not installed")
    def test_16_bit_stereo_by_sox(self):
        path = wavs.by_sox(self.dir, "sox16.wav", "-r", "22050", "-b", "16", "-c", "2",
                           "-e", "signed-integer")
        status, report = self.report_of(path)
        self.assertEqual(status, 0)
        self.assertTrue(report.startswith(
            "WAVE file IDs found\nThis is not a MONO audio file\nSample frequency = 22050\n"
            "This is not an 8 bit audio file\nDATA found, pos="), report)
        self.assertNotIn(PROMPT, report)

    @unittest.skipUnless(tool_present("ffmpeg"), "ffmpeg is not installed")
    def test_8_bit_mono_by_ffmpeg(self):
        status, report = self.report_of(wavs.by_ffmpeg(self.dir, "ffmpeg8.wav"))
        self.assertEqual(status, 0)
        self.assertTrue(report.startswith(
            "WAVE file IDs found\nSample frequency = 8000\n8 bit samples, good.\n"
            "DATA found, pos="), report)
        self.assertIn(PROMPT, report)
        # ffmpeg writes a LIST chunk first, so the samples start later.
        self.assertGreater(int(report.split("pos=")[1].split(",")[0]), 44)


if __name__ == "__main__":
    harness.main()
