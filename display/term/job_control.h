// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal display's view on the alternate screen, and what signals do
// to it: a resize has it drawn anew; a stop gives the shell its screen back
// first, and a continue takes the view again. The bytes that give the
// terminal back are prepared in advance, so that the handlers only write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/display_seam.h"

/// How the mouse is reported while the view is shown.
enum class MouseReports : uint8_t {
  kNone,
  kPresses,  // the wheel and presses
  kMoves,    // every move too
};

/// Prepares the bytes that show the view (with the mouse reported as asked)
/// and those that end it (ending a kitty image and the Linux console's palette
/// too where they were used), and registers their writing as one of the
/// program's terminal restorers, once. With the mouse reported and a
/// leaveAnswerWaitMs of 0 or more, the end is followed by the attributes
/// query, whose answer EndView awaits that long, reading away the reports
/// sent before it.
/// The owed answers are read away with readTerminal (see TermProbe), on the
/// host's clock.
void PrepareView(const DisplayHost* host, long (*readTerminal)(uint8_t*, size_t, long),
                 bool kittyImages, bool linuxPalette, MouseReports mouse, long leaveAnswerWaitMs);

/// Takes the alternate screen, hides the cursor, clears the screen and has
/// the mouse reported, the wheel as wheel events rather than arrow keys.
void ShowView();

/// Gives the shell's screen, cursor, mouse and modes back, if the view is
/// shown (false if it was not), reading nothing: *leaveAnswerWaitMs is how long
/// to await the answer to the query sent with them, -1 where none was sent.
/// Async-signal-safe.
bool GiveViewBack(long* leaveAnswerWaitMs);

/// GiveViewBack, and then reads away the answers still owed (see OweAnswers)
/// and the one to the query sent with it, so that none reaches the shell as
/// typed input. Async-signal-safe.
void EndView();

/// Records how many attributes answers the terminal still owes and until
/// when (on the host's clock) EndView waits for them; 0 or a dueMs of -1: none.
void OweAnswers(int count, long dueMs);

/// The answers still owed: 0 once EndView has read them all away.
int OwedAnswers();

/// Installs the handlers for a resize, a stop and a continue.
void WatchJobControl();

/// Puts the handlers found by WatchJobControl back.
void UnwatchJobControl();

/// True once after a resize or a continue: the frame is to be fitted and
/// drawn anew.
bool TakeRedrawRequest();
