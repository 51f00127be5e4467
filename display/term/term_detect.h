// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// What a terminal can show: reading its replies to the queries sent at open,
// telling a multiplexer in between, and choosing how the frame is drawn. No
// input or output happens here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// How the frame is drawn in the terminal.
enum TermMode : uint8_t {
  kTermSymbols,  // Unicode block symbols in colour, for any terminal
  kTermSixel,    // sixel graphics
  kTermKitty,    // the kitty graphics protocol, PNG data
  kTermIterm2,   // iTerm2's inline images, PNG data
};

/// The mode's name, for benchmarks and messages.
const char* TermModeName(TermMode mode);

/// What is known about the terminal before the first frame.
struct TermTraits {
  bool databaseSixel;      // the terminal database lists sixel for this terminal
  bool databaseKitty;      // ... the kitty graphics protocol
  bool databaseIterm2;     // ... iTerm2 inline images
  bool repliedSixel;       // the terminal's own reply lists sixel (attribute 4)
  bool insideMultiplexer;  // tmux or screen sits between us and the terminal
};

/// The best mode for the terminal.
TermMode ChooseTermMode(const TermTraits& traits);

/// True when TERM or TMUX say a multiplexer (tmux, screen) is in between.
/// Either may be nullptr.
bool MultiplexerNamed(const char* term, const char* tmux);

/// True when TERM names the Linux console, whose palette can be set.
bool LinuxConsoleNamed(const char* term);

/// True when TERM names the Linux console or GNU screen on it (screen.linux):
/// the 16 ANSI colours, and a font with the half blocks but not the quadrants.
bool LinuxConsoleFont(const char* term);

/// What the terminal answered to the queries sent at open: its device
/// attributes (ESC [ ? attributes c) and the largest sixel image it shows
/// (XTSMGRAPHICS, ESC [ ? 2 ; 0 ; width ; height S). The answers arrive among
/// the keys typed meanwhile and are cut out of them.
struct TermReplies {
  bool attributes;     // the whole attributes reply has been read
  bool sixel;          // ... and lists sixel (attribute 4)
  bool unfinished;     // the bytes end inside a reply: read on
  int sixelMaxWidth;   // the largest sixel image, 0 when not reported
  int sixelMaxHeight;  //
  std::string keys;    // the other bytes, in order
  size_t used;         // bytes split: all but an unfinished reply at the end
};

/// Splits the bytes read from the terminal into replies and keys. When no more
/// bytes will be read (timeUp), a lone ESC at the end is an Esc key; any other
/// unfinished reply is dropped.
TermReplies SplitReplies(const uint8_t* bytes, size_t length, bool timeUp);

/// Assumed when the terminal does not say how large a sixel image may be:
/// xterm's default limit.
constexpr int kAssumedSixelMax = 1000;
