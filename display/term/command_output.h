// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// A short-lived helper program's answer, such as a multiplexer's word on the
// terminals it draws to.
#pragma once

#include <cstddef>
#include <string>

/// Runs the program argv[0] (looked up on PATH) with the arguments argv[1..]
/// (ended by nullptr), with no shell, and reads what it writes to its
/// standard output. Its standard input and error are /dev/null, and it runs
/// in a session of its own, away from the terminal. True when it ended with
/// status 0 within timeoutMs, having written at most maxBytes; a program that
/// has not ended by then is killed.
bool CommandOutput(const char* const argv[], int timeoutMs, size_t maxBytes, std::string* output);
