// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// What is known of the terminal before anything is decided: its entry in the
// terminal database and the environment, the queries it is sent, and inside
// tmux the tmux server's word on the terminals attached to a pane. Shared by
// the terminal display and the companion command's inline picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "display/term/term_detect.h"
#include "display/term/term_layout.h"
#include "os/terminal_input.h"

/// The device attributes query, from the table of the answers the reader
/// knows. Asked after a frame, its answer comes once the terminal has read
/// the frame, which over a slow link is long after it left this end.
constexpr std::string_view kAttributesQuery = kAnswerForms[TerminalAnswer::kAttributes].query;

/// How long the answers to the queries at open are awaited: every terminal tried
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

/// What a terminal display learns of the terminal outside the host table;
/// a test gives a terminal of its own.
struct TermProbe {
  /// True when standard input and output are both a terminal.
  bool (*isTerminal)();
  /// What the terminal database and the environment say (no answer yet).
  TermFacts (*knownFacts)();
  /// The terminal's size now.
  TermSize (*size)();
  /// Inside tmux: whether every terminal attached to the pane draws sixel.
  bool (*askTmuxViewersSixel)(const char* pane);
  /// Waits up to timeoutMs for the terminal's bytes and reads what one read
  /// brings: their count, 0 at the timeout, -1 at the end or an error.
  /// Async-signal-safe: the answers owed at the end are read with it, from a
  /// signal handler if need be.
  long (*readTerminal)(uint8_t* bytes, size_t capacity, long timeoutMs);
};

/// The real terminal on standard input and output.
extern const TermProbe kStandardTermProbe;

/// Inside tmux, where the terminal answered sixel, asks the probe whether
/// every terminal attached to the pane draws it, and notes the answer in the
/// traits; elsewhere the traits stay as they are.
void AskTmuxViewers(TermTraits* traits, const TermProbe& probe, const char* pane);

/// Where the queries go and their answers come from.
struct TermAsking {
  void* context;
  void (*write)(void* context, const char* bytes, size_t length);
  /// The next input by deadlineMs (-1: none), as NextTerminalInput.
  TerminalInput (*next)(void* context, long deadlineMs);
  /// Any other input read meanwhile: a key typed, a pointer's report.
  void (*other)(void* context, const TerminalInput& input);
};

/// Reads the terminal's answers into the facts (where not nullptr) until the
/// attributes or deadlineMs; true when the attributes came.
bool AwaitAttributes(TermFacts* facts, const TermAsking& asking, long deadlineMs);

/// Asks the terminal what it is: writes the queries of the answers' table,
/// the largest sixel image first (XTSMGRAPHICS, which terminals that do not
/// know it ignore) and the device attributes (sixel or not) last, which
/// every terminal answers, and awaits the answers. True when the attributes came; an answer
/// coming later still counts where the caller reads it.
bool AskTerminal(TermFacts* facts, const TermAsking& asking, long deadlineMs);
