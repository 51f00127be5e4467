// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The whole seam between the program and a display module: the module's
// table, the program's table handed to the module at open, and the frame.
// A module calls nothing in the program but what DisplayHost holds, and only
// plain C types cross (no C++ library type: the program and a module may
// each have their own C++ run-time). Both tables are filled by field name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/pc_keys.h"
#include "os/terminal_input.h"
#include "screen/sample_readout.h"

/// The version of both tables and of the frame; bumped whenever any of them
/// changes, so that a module built for another program is refused instead of
/// called.
constexpr int kDisplayInterfaceVersion = 4;

/// The name a module exports its DisplayBackend under.
#define TONPLOT_DISPLAY_SYMBOL "tonplot_display_backend"

/// Exports a symbol of a module: everything else in it stays hidden.
#define TONPLOT_MODULE_EXPORT __attribute__((visibility("default")))

/// One text as drawn in the frame (the font's 8x8 cells from x, y), for
/// displays too coarse to show 8x8 glyphs: `length` bytes at `text`, no
/// terminator, cells left out at the screen's edge included.
struct DisplayText {
  int x, y;
  uint8_t colour;
  const char* text;
  size_t length;
};

/// A frame to show: 640x480 colour numbers 0-15 row by row, the texts drawn
/// on it in the order first drawn (a redrawn text keeps its place), and what
/// the page in it shows, for the readout of the sample under the pointer
/// (nullptr before a page is drawn). Valid until the next handOver or close.
struct DisplayFrame {
  const uint8_t* pixels;
  const DisplayText* texts;
  size_t textCount;
  const ShownPage* page;
};

/// Everything a module may call in the program.
struct DisplayHost {
  /// Writes bytes to standard output as they are. Safe in a signal handler.
  void (*writeTerminal)(const char* bytes, size_t length);
  /// Registers a function that gives back a piece of terminal state; every
  /// way out of the program runs it, also from a signal handler, so it must
  /// be async-signal-safe.
  void (*addTerminalRestorer)(void (*restore)());
  /// Runs every restorer without ending the program, as before a stop. Safe
  /// in a signal handler.
  void (*giveTerminalBack)();
  /// True once Ctrl-C has been pressed (as a signal) and not yet acted on.
  bool (*breakPending)();
  /// Gives the terminal back, writes the line and ends the program with the
  /// status; does not return.
  void (*haltWithLine)(const char* line, int status);
  /// Keeps the terminal in raw mode between key reads (true) or not.
  void (*holdRawMode)(bool hold);
  /// Milliseconds on the monotonic clock: the clock every deadline is on.
  long (*nowMs)();
  /// Tells the reader the link's round trip as measured, so that a key
  /// sequence split on the way stays one key; see SetTerminalRoundTrip.
  void (*noteRoundTrip)(long roundTripMs);
  /// The next key or answer from the terminal by deadlineMs on nowMs() (-1:
  /// none); see NextTerminalInput.
  TerminalInput (*nextTerminalInput)(long deadlineMs);
};

/// One way of showing the frame and reading keys while it is shown.
struct DisplayBackend {
  /// kDisplayInterfaceVersion as the module was built; stays the first field
  /// in every version, so that it can be read before anything else is trusted.
  int interfaceVersion;
  /// Starts the display quietly; nullptr when it started, otherwise a short
  /// reason why it cannot start here (valid until the next open). The host
  /// table stays valid while the module is loaded.
  const char* (*open)(const char* title, const DisplayHost* host);
  /// Hands over the newest frame. Nothing is shown yet: the frame is shown
  /// while waitForKey waits, once the display can take it.
  void (*handOver)(const DisplayFrame* frame);
  /// Shows the newest frame when due and blocks for the next key.
  KeyInput (*waitForKey)();
  /// Ends the display and gives back what open took.
  void (*close)();
};
