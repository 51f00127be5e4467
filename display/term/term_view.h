// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal display's view: where no desktop is reachable (over SSH, on
// the Linux console) the frame is drawn inside the terminal, as pixel
// graphics where the terminal has them and as block symbols otherwise, and
// the keys come from the terminal. Its state is one object, and it reaches
// the outside only through the program's host table (the clock, the
// terminal's bytes) and the probe table (what the terminal is), so that a
// test can run it whole against a terminal of its own. It only wires the
// parts: what the terminal gets is decided in term_detect, where the frame
// goes in term_layout, when it is drawn in term_pace, and what signals do in
// job_control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "display/display_seam.h"
#include "display/term/term_detect.h"
#include "display/term/term_encode.h"
#include "display/term/term_layout.h"
#include "display/term/term_pace.h"
#include "display/term/term_probe.h"
#include "display/term/term_readout.h"

/// The view's state, from open to close.
struct TermView {
  const DisplayHost* host = nullptr;
  const TermProbe* probe = nullptr;
  // What is known of the terminal, and what it gets, decided at open and
  // again when its answer comes late. Inside tmux the terminals attached to
  // our pane are asked about again at every layout: one attached since
  // then, which resizes the pane where its size differs, may have no sixel.
  TermFacts facts = {};
  TermSetup setup = {};
  std::string tmuxPane;
  DisplayFrame frame = {};
  TermPace pace = {};
  // Keys typed while the queries at open were answered, handed out first.
  std::deque<KeyInput> keysTypedAtOpen;
  TermEncoder encoder;
  TermReadout readout;
  std::string output;
};

/// Starts the view on a fresh object: nullptr when it started, otherwise why
/// it cannot start here.
const char* OpenTermView(TermView* view, const DisplayHost* host, const TermProbe* probe);

/// Takes the newest frame, shown once the terminal can take it.
void HandOverToTermView(TermView* view, const DisplayFrame* frame);

/// Shows the newest frame when due and blocks for the next key.
KeyInput WaitForTermViewKey(TermView* view);

/// Gives the terminal back, once every answer it owes is read or overdue.
void CloseTermView(TermView* view);
