// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// What is known of the terminal before anything is decided: its entry in the
// terminal database and the environment, the queries it is sent, and inside
// tmux the tmux server's word on the terminals attached to a pane. Shared by
// the terminal display and the companion command's inline picture.
#pragma once

#include <string_view>

#include "display/term/term_detect.h"
#include "display/term/term_layout.h"

/// The queries a terminal is asked before the first frame: the largest sixel
/// image (XTSMGRAPHICS), which terminals that do not know it ignore, and the
/// device attributes (sixel or not), answered last.
constexpr std::string_view kTermQueries = "\x1b[?2;1S\x1b[c";

/// The device attributes query alone. Asked after a frame, its answer comes
/// once the terminal has read the frame, which over a slow link is long after
/// it left this end.
constexpr char kAttributesQuery[] = "\x1b[c";

/// How long the answers to kTermQueries are awaited: every terminal tried
/// answers within a millisecond locally; the rest of the wait is for a slow
/// network link.
constexpr long kReplyWaitMs = 400;

/// The facts the terminal database (libchafa's, read from the environment)
/// and the environment's variables give; no answer yet.
TermFacts KnownTermFacts();

/// The size of the terminal on standard output; 80 x 24 cells where it
/// reports none.
TermSize TerminalSize();

/// True when the tmux server we run under (the tmux program finds it from
/// TMUX) says every terminal attached to the pane (TMUX_PANE's id) draws
/// sixel; false when it says otherwise or does not answer in time.
bool AskTmuxViewersSixel(std::string_view pane);
