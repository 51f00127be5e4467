// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The one reader of the terminal's input, for the prompt and a terminal
// display alike: its modes saved at start-up and given back on every way
// out, raw mode while a key is read, and the bytes read but not yet decoded
// into keys and answers.
#pragma once

#include "os/pc_keys.h"
#include "os/terminal_input.h"

/// Saves the terminal's modes so that every way out gives them back, and
/// stops the terminal's own echo of Ctrl-C, which the program prints itself.
/// Does nothing when standard input is not a terminal. Call once at start-up.
void TakeTerminal();

/// Blocks for the next key from the terminal (or from standard input when it
/// is not a terminal; its end reads as Esc), passing over any answers. The
/// terminal is in raw mode only while this waits.
KeyInput ReadTerminalKey();

/// The next key or answer the terminal sends, read by deadlineMs on
/// MonotonicMs() (-1: no deadline). The end of input reads as Esc. Gives up
/// with kTimeout at the deadline, but a key or an answer begun by then is
/// waited for to its end. Gives up with kInterrupted when a Ctrl-C is pending
/// or a signal arrives: SIGINT, SIGWINCH and SIGCONT end the wait even where
/// the caller blocks them, so that a caller may block them from the check of
/// its own flags until the wait. Raw mode is on while this waits and stays on
/// between calls while a display holds it (see HoldRawMode).
TerminalInput NextTerminalInput(long deadlineMs);

/// Keeps the terminal in raw mode between key reads (true) or only during
/// them (false). A terminal display holds it while it is open.
void HoldRawMode(bool hold);

/// Fits the wait that tells a lone Esc from a sequence split on its way to
/// the link's round trip as measured (0 or less: not known); see
/// SetRoundTrip.
void SetTerminalRoundTrip(long roundTripMs);
