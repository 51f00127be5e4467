// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// What a terminal can show: from what is known of it at open (its entry in
// the terminal database, the environment, its answers to the queries sent
// then), telling a multiplexer in between, and choosing how the frame is
// drawn. No input or output happens here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "display/term/term_colour.h"
#include "os/terminal_input.h"

/// How the frame is drawn in the terminal.
enum TermMode : uint8_t {
  kTermSymbols,  // Unicode block symbols in colour, for any terminal
  kTermSixel,    // sixel graphics
  kTermKitty,    // the kitty graphics protocol, PNG data
  kTermIterm2,   // iTerm2's inline images, PNG data
};

/// The mode's name, for benchmarks and messages.
const char* TermModeName(TermMode mode);

/// What sits between the program and the terminals the user looks at.
enum Multiplexer : uint8_t {
  kNoMultiplexer,
  kTmux,              // a tmux whose server can be asked which terminals show our pane
  kOtherMultiplexer,  // GNU screen, or one that cannot be asked (a tmux reached over ssh)
};

/// What is known about the terminal before the first frame.
struct TermTraits {
  bool databaseSixel;   // the terminal database lists sixel for this terminal
  bool databaseKitty;   // ... the kitty graphics protocol
  bool databaseIterm2;  // ... iTerm2 inline images
  bool repliedSixel;    // the terminal's own reply lists sixel (attribute 4)
  Multiplexer multiplexer;
  bool viewersSixel;  // inside tmux: every terminal attached to our pane draws sixel
};

/// The best mode for the terminal: one that every terminal the frame reaches
/// can show.
TermMode ChooseTermMode(const TermTraits& traits);

/// The mode for one layout of the frame, given the mode chosen for the
/// terminal and whether the frame's texts are written as terminal text over
/// the image at this size.
TermMode LayoutMode(TermMode chosen, Multiplexer multiplexer, bool textsOverImage);

/// The innermost multiplexer that TERM, TMUX, TMUX_PANE and STY name, the one
/// the frame goes to first. Any may be nullptr.
Multiplexer MultiplexerNamed(const char* term, const char* tmux, const char* tmuxPane,
                             const char* sty);

/// The list-clients format whose output TmuxViewersSixel reads: one line per
/// client attached to the server.
extern const char kTmuxClientsFormat[];

/// True when the list-clients output shows at least one client whose session
/// holds the pane (its id, as TMUX_PANE gives it), and every such client has
/// a terminal that draws the pane's sixel images. Anything unexpected in the
/// output is false.
bool TmuxViewersSixel(std::string_view listing, std::string_view pane);

/// True when TERM names the Linux console, whose palette can be set.
bool LinuxConsoleNamed(const char* term);

/// True when TERM names the Linux console or GNU screen on it (screen.linux):
/// the 16 ANSI colours, and a font with the half blocks but not the quadrants.
bool LinuxConsoleFont(const char* term);

/// Assumed when the terminal does not say how large a sixel image may be:
/// xterm's default limit.
constexpr int kAssumedSixelMax = 1000;

/// What is known of the terminal at open, before anything is decided: the
/// sequences the terminal database lists for it, the environment's variables
/// (any may be nullptr) and its replies to the queries.
struct TermFacts {
  bool databaseSixel;   // the database lists sixel
  bool databaseKitty;   // ... the kitty graphics protocol
  bool databaseIterm2;  // ... iTerm2 inline images
  bool databaseDirect;  // ... 24-bit colour
  bool database256;     // ... the 256-colour table
  const char* term;
  const char* tmux;
  const char* tmuxPane;
  const char* sty;
  const char* lcAll;
  const char* lcCtype;
  const char* lang;
  bool attributes;     // the attributes reply came back
  bool repliedSixel;   // ... and lists sixel
  int sixelMaxWidth;   // the largest sixel image the terminal reported, 0 if none
  int sixelMaxHeight;  //
};

/// How the terminal is drawn to, decided once at open. The mode itself is
/// chosen from the traits at every layout.
struct TermSetup {
  TermTraits traits;  // viewersSixel is left to the layout to ask
  TermColours colours;
  int sixelMaxWidth;   // the largest sixel image to send
  int sixelMaxHeight;  //
  bool utf8Text;       // the letters the frame's font draws are written as themselves
  bool boxedText;      // ... and the box for every other character as U+25A1, not '?'
  bool linuxPalette;   // the Linux console's palette is set to the VGA colours
  bool mouseReports;   // the mouse is reported while the view is shown
};

/// The facts with an answer of the terminal's added.
TermFacts WithAnswer(TermFacts facts, const TerminalAnswer& answer);

/// The setup the facts call for.
TermSetup DecideTermSetup(const TermFacts& facts);
