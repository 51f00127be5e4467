#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Runs clang-tidy (.clang-tidy: the naming style and the bug-prone patterns)
over every source a build compiles but the benchmarks, which follow Google
Benchmark's own idioms, and prints only the findings, each once: among
run-clang-tidy's progress lines a finding in a header comes once for each
file that includes it. The whole output is kept in BUILD/clang-tidy.log.

Usage: scripts/lint.py RUN-CLANG-TIDY BUILD"""

import os
import re
import subprocess
import sys

from sources import ROOT, sources


def main():
    run_clang_tidy, build = sys.argv[1:]
    # run-clang-tidy's own default counts the machine's processors, not
    # those this process may use (taskset).
    jobs = len(os.sched_getaffinity(0))
    run = subprocess.run([run_clang_tidy, "-p", build, "-quiet", "-j", str(jobs)] +
                         sources(leave_out="bench"), cwd=ROOT, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, errors="replace")
    with open(os.path.join(build, "clang-tidy.log"), "w") as log:
        log.write(run.stdout)
    if run.returncode != 0:
        lines = re.sub(r"\x1b\[[0-9;]*m", "", run.stdout).splitlines()
        findings = sorted(set(line for line in lines if re.search(r"(error|warning): ", line)))
        print("\n".join(findings or lines[-20:]))
    sys.exit(run.returncode)


if __name__ == "__main__":
    main()
