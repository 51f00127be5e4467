# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Shared by the end-to-end scripts: the program under test, tool detection,
waiting, where failing frames go, and the command line every script has
(the program's path, then unittest's own arguments)."""

import os
import shutil
import sys
import tempfile
import time
import unittest

# ctest's SKIP_RETURN_CODE: every case was skipped, mostly for a missing tool.
SKIPPED = 77

# The program's path, from the command line.
TONPLOT = None


def tool_present(*names):
    """True when every named program is on the PATH."""
    return all(shutil.which(name) for name in names)


def wait_until(probe, what, timeout=5.0):
    """The first true value the probe returns; fails when time runs out."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def output_dir():
    """Where a failing case leaves its screenshots."""
    path = os.environ.get("TONPLOT_TEST_OUTPUT")
    if not path:
        return tempfile.mkdtemp(prefix="tonplot-e2e-")
    os.makedirs(path, exist_ok=True)
    return path


def main():
    """Runs the calling script's cases: 0 when all that ran passed, 77 when
    every case was skipped, 5 when none matched, 1 on any failure."""
    global TONPLOT
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        print("usage: %s TONPLOT [unittest arguments]" % os.path.basename(sys.argv[0]))
        sys.exit(2)
    TONPLOT = os.path.abspath(sys.argv.pop(1))
    result = unittest.main(module="__main__", exit=False, verbosity=2).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun == 0:
        sys.exit(5)
    sys.exit(SKIPPED if len(result.skipped) == result.testsRun else 0)
