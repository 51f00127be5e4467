// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The text console: writing lines, clearing the screen, the Ctrl-C watch and
// the one way out of the program, which always gives the terminal back first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Clears the terminal and homes the cursor; does nothing when stdout is not a
/// terminal, so a pipe or file never receives escape sequences.
void ClearScreen();

/// Writes bytes to standard output as they are (escape sequences of a terminal
/// display), retrying after interruptions. Safe in a signal handler.
void WriteConsoleBytes(const char* data, size_t length);

/// From now on console text (lines, the run-time error line, "^C") goes to
/// standard error, for a command whose standard output carries its result.
void SendConsoleToStandardError();

/// Writes the text and a line end, then acts on a pending Ctrl-C. A CR LF pair
/// in the text is written as one line end.
void WriteLine(std::string_view text);

/// Installs the Ctrl-C watch and the handlers that give the terminal back when
/// the program is killed, crashes or is ended by a library's exit(). Call once
/// at start-up.
void InstallSignalHandlers();

/// True once Ctrl-C has been pressed and not yet acted on.
bool BreakPending();

/// Records a Ctrl-C that arrived as a key byte rather than as a signal.
void NoteBreak();

/// Acts on a pending Ctrl-C: writes "^C" and a line end and ends with 255.
void CheckBreak();

/// Registers a function that gives back a piece of terminal state (modes,
/// alternate screen, cursor). Every way out runs them, newest first, also from
/// a signal handler: they must be async-signal-safe.
void AddTerminalRestorer(void (*restore)());

/// Gives the terminal back (every restorer, newest first) without ending the
/// program, as before it is stopped. Safe in a signal handler.
void GiveTerminalBack();

/// Gives the terminal back and ends the program with the status.
[[noreturn]] void Halt(int status);

/// Gives the terminal back, writes the line and a line end, and ends the
/// program with the status.
[[noreturn]] void HaltWithLine(std::string_view line, int status);
