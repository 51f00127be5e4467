# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""The program installed under a prefix: the layout, and that it finds its
display modules there (also through a symlink), refuses a module of another
interface version, and never loads one from anywhere else.

usage: e2e_install.py BUILD/tonplot WRONG_VERSION_MODULE CMAKE [unittest args]"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import wavs as wavfiles  # noqa: E402

TONPLOT = None
WRONG_VERSION_MODULE = None
CMAKE = None
GRAPHICS_ERROR = "Graphic driver error:Graphics error (-2)\n"
NO_DESKTOP = "tonplot: tonplot-sdl.so passed over: no desktop (DISPLAY and WAYLAND_DISPLAY unset)"
NO_TERMINAL = ("tonplot: tonplot-term.so passed over: "
               "not a terminal (standard input and output must both be one)")


class InstalledProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tonplot-install-")
        cls.prefix = os.path.join(cls.dir, "prefix")
        subprocess.run([CMAKE, "--install", os.path.dirname(TONPLOT), "--prefix", cls.prefix],
                       check=True, stdout=subprocess.DEVNULL)
        cls.program = os.path.join(cls.prefix, "bin", "tonplot")
        modules = glob.glob(os.path.join(cls.prefix, "lib*", "**", "tonplot", "tonplot-sdl.so"),
                            recursive=True)
        cls.modules = os.path.dirname(modules[0]) if modules else None
        cls.wav = wavfiles.write(cls.dir, "good.wav", wavfiles.wav_bytes(wavfiles.ramp(2000)))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def enter_graphics(self, program, debug=True, cwd=None, env_extra=None):
        """Enter at the prompt with no desktop and no terminal: every display
        is passed over."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TONPLOT_DEBUG")}
        if debug:
            env["TONPLOT_DEBUG"] = "1"
        env.update(env_extra or {})
        result = subprocess.run([program, self.wav], input=b"\r", capture_output=True,
                                env=env, cwd=cwd, timeout=10)
        self.assertEqual(result.returncode, 1, result)
        self.assertTrue(result.stdout.decode().endswith(GRAPHICS_ERROR), result.stdout)
        return result.stderr.decode().splitlines()

    def test_layout(self):
        self.assertIsNotNone(self.modules)
        for path in ("bin/tonplot", "bin/tonplot-page", "share/man/man1/tonplot.1",
                     "share/man/man1/tonplot-page.1", "share/applications/tonplot.desktop",
                     "share/thumbnailers/tonplot.thumbnailer", "share/doc/tonplot/README.md",
                     "share/doc/tonplot/NEWS", "share/doc/tonplot/examples/chirp.wav"):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)
        self.assertEqual(sorted(os.listdir(self.modules)), ["tonplot-sdl.so", "tonplot-term.so"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.prefix, "bin"))),
                         ["tonplot", "tonplot-page"])

    def test_modules_found_from_the_program_and_through_a_symlink(self):
        link = os.path.join(self.dir, "elsewhere", "tp")
        os.makedirs(os.path.dirname(link), exist_ok=True)
        if not os.path.lexists(link):
            os.symlink(self.program, link)
        for program in (self.program, link):
            with self.subTest(program=program):
                self.assertEqual(self.enter_graphics(program), [NO_DESKTOP, NO_TERMINAL])
        self.assertEqual(self.enter_graphics(self.program, debug=False), [])

    def test_a_module_passed_over_says_why(self):
        sdl = os.path.join(self.modules, "tonplot-sdl.so")
        saved = os.path.join(self.dir, "saved-sdl.so")
        # A valid module in the current directory and on the library path is
        # never taken in place of a missing one.
        stray = os.path.join(self.dir, "stray")
        os.makedirs(stray, exist_ok=True)
        shutil.copy(sdl, os.path.join(stray, "tonplot-sdl.so"))
        shutil.move(sdl, saved)
        try:
            # The test module claims the version after the program's.
            cases = [
                (None, re.escape("module not found at " + sdl)),
                (WRONG_VERSION_MODULE, r"interface version (\d+) not (\d+)"),
                (self.wav, re.escape(sdl + ": invalid ELF header")),
            ]
            for replacement, reason in cases:
                with self.subTest(reason=reason):
                    if replacement:
                        shutil.copy(replacement, sdl)
                    # A desktop named, or the window module is not looked
                    # for; none of these modules gets as far as opening it.
                    lines = self.enter_graphics(self.program, cwd=stray,
                                                env_extra={"LD_LIBRARY_PATH": stray,
                                                           "WAYLAND_DISPLAY": "tonplot-none"})
                    self.assertEqual(len(lines), 2, lines)
                    passed_over = re.fullmatch("tonplot: tonplot-sdl.so passed over: " + reason,
                                               lines[0])
                    self.assertIsNotNone(passed_over, lines)
                    if passed_over.groups():
                        module_version, program_version = map(int, passed_over.groups())
                        self.assertEqual(module_version, program_version + 1)
                    self.assertEqual(lines[1], NO_TERMINAL)
                    if os.path.exists(sdl):
                        os.remove(sdl)
        finally:
            shutil.move(saved, sdl)


if __name__ == "__main__":
    TONPLOT = os.path.abspath(sys.argv.pop(1))
    WRONG_VERSION_MODULE = os.path.abspath(sys.argv.pop(1))
    CMAKE = sys.argv.pop(1)
    unittest.main(verbosity=2)
