// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// tonplot-page, the companion command: the viewer's frame at any position as
// a PNG file, a thumbnail or a picture in the terminal, the samples as
// numbers, and two files compared. Unlike tonplot it has options, writes its
// errors to standard error and fails with a status that is not 0.
#pragma once

/// The command's exit statuses beside the run-time error numbers (2-162,
/// from a failed file operation), none of which they take.
constexpr int kPageExitOk = 0;
/// The file failed a check: one line on standard error for each.
constexpr int kPageExitFailedCheck = 1;
/// The command line is wrong.
constexpr int kPageExitUsage = 64;
/// The result could not be written.
constexpr int kPageExitCannotWrite = 73;
/// The files compared differ: clear of the statuses above and of what shells
/// report for a signal (128 + N).
constexpr int kPageExitDifferent = 200;

/// Runs the command on its arguments; returns its exit status. A failed file
/// operation ends the program with the run-time error line.
int RunPageCommand(int argc, char** argv);
