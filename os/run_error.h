// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The run-time error line that ends the program when a file operation fails.
#pragma once

#include <cstdint>

/// Where a checked operation sits in the code: each call site has its own
/// value, printed as "SSSS:OOOO" so a user's report of the line points at it.
struct CodeLocation {
  uint16_t segment;
  uint16_t offset;
};

/// The run-time error number for an OS error number (errno): the table is in
/// the README. 0 (end of file) reads as 100, a short read.
int RunErrorNumber(int osError);

/// Writes "Runtime error NNN at SSSS:OOOO." for the number and the location
/// and ends the program with the number.
[[noreturn]] void RunError(int number, CodeLocation where);
