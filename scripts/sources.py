#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""The C++ sources the checks read: the committed *.cc and *.h in a git clone,
every one under the source folders in an unpacked source tarball (no git).

Usage: scripts/sources.py [COMMAND [ARG...]]. Without a command it prints them,
one a line; with one it runs the command on them from the top of the tree
(e.g. `scripts/sources.py clang-format -i`) and exits with its status."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["app", "viewer", "wav", "graph", "display", "screen", "os", "tests", "fuzz", "bench"]


def committed():
    """The committed sources, or None where this tree is not the top of a git
    clone. A tarball unpacked inside some other clone is not one: there git
    would list none of its files."""
    try:
        top = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=ROOT,
                             capture_output=True, text=True)
    except FileNotFoundError:
        return None
    if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != os.path.realpath(ROOT):
        return None
    listed = subprocess.run(["git", "ls-files", "-z", "*.cc", "*.h"], cwd=ROOT,
                            capture_output=True, text=True, check=True)
    return listed.stdout.split("\0")[:-1]


def sources(leave_out=None):
    """Paths from the top of the tree, without those under the folder
    leave_out. An empty list would pass every check, so it is an error."""
    files = committed()
    if files is None:
        files = sorted(os.path.relpath(os.path.join(directory, name), ROOT)
                       for folder in FOLDERS
                       for directory, _, names in os.walk(os.path.join(ROOT, folder))
                       for name in names if name.endswith((".cc", ".h")))
    if leave_out:
        files = [path for path in files if not path.startswith(leave_out + "/")]
    if not files:
        sys.exit("no C++ sources found in " + ROOT)
    return files


def main():
    files = sources()
    if len(sys.argv) == 1:
        print("\n".join(files))
        return
    sys.exit(subprocess.run(sys.argv[1:] + files, cwd=ROOT).returncode)


if __name__ == "__main__":
    main()
