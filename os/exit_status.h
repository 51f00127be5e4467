// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The program's exit statuses, named in one place.
#pragma once

/// Usage text, failed checks, a declined prompt and a normal end.
constexpr int kExitOk = 0;
/// The graphics mode could not be started.
constexpr int kExitGraphicsFailed = 1;
/// The desktop went away under the window (its server ended, the connection
/// was cut, the window was destroyed from outside). Clear of the run-time
/// error numbers (2-162) and of what shells report for a signal (128 + N).
constexpr int kExitDisplayLost = 254;
/// Ctrl-C (the Ctrl-Break of this platform).
constexpr int kExitBreak = 255;
/// A short read where a read is checked (also the run-time error number).
constexpr int kExitShortRead = 100;
