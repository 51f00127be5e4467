// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The program's console phase: the usage text or the inspection report, the
// prompt, and the hand-over to the viewer.
#pragma once

/// Runs the program on its command line (argv[1] is the path); returns the
/// exit status of a normal end. Other ways out end the program themselves.
int RunProgram(int argc, const char* const* argv);
