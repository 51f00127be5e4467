// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_detect.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/term/term_text.h"

namespace {

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool Set(const char* variable) {
  return variable != nullptr && *variable != '\0';
}

bool NamesMultiplexer(std::string_view term) {
  return term.starts_with("screen") || term.starts_with("tmux");
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Each multiplexer sets TERM for what runs in it, and what runs in it
// inherits the variables of every multiplexer further out: the innermost is
// the one whose TERM we see. TMUX alone says tmux; with screen's STY as well,
// only tmux's own TERM does (an older tmux calls itself screen, and is then
// taken for one).
bool TmuxInnermost(const char* term, const char* tmux, const char* sty) {
  return Set(tmux) && (!Set(sty) || StartsWith(term, "tmux"));
}

// screen set STY, or TERM names it with no tmux of ours about (ssh passes
// TERM on, not STY).
bool ScreenMayBeInnermost(const char* term, const char* tmux, const char* sty) {
  return !TmuxInnermost(term, tmux, sty) && (Set(sty) || StartsWith(term, "screen"));
}

// screen 4 drops 24-bit colour, and a frame in it would come out with none.
// It maps the 256-colour table to its terminal's colours, coarsely (brown
// comes out red) where that has fewer; its TERM names 256color only when the
// table is meant to be used.
TermColours ScreenColours(const char* term) {
  return term != nullptr && std::strstr(term, "256color") != nullptr ? kColours256 : kColours16;
}

bool HasItem(std::string_view list, char separator, std::string_view item) {
  const std::vector<std::string_view> items = Split(list, separator);
  return std::find(items.begin(), items.end(), item) != items.end();
}

// Digits only, not all of them 0.
bool Positive(std::string_view number) {
  return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos &&
         number.find_first_not_of('0') != std::string_view::npos;
}

// The fields of a line of kTmuxClientsFormat, in order.
enum ClientField : uint8_t {
  kCellWidth,
  kCellHeight,
  kFeatures,
  kTermType,
  kTermName,
  kPanes,
  kClientFields
};

}  // namespace

const char* TermModeName(TermMode mode) {
  switch (mode) {
    case kTermSymbols:
      return "symbols";
    case kTermSixel:
      return "sixel";
    case kTermKitty:
      return "kitty";
    case kTermIterm2:
      return "iterm2";
  }
  return "symbols";
}

TermMode ChooseTermMode(const TermTraits& traits) {
  switch (traits.multiplexer) {
    case kTmux:
      // tmux answers the attributes query itself and lists sixel whenever it
      // was built with it, but draws a pane's sixel images only on the
      // attached terminals that have sixel; the others get a line of text in
      // the image's place. It passes no kitty or iTerm2 images on.
      return traits.repliedSixel && traits.viewersSixel ? kTermSixel : kTermSymbols;
    case kOtherMultiplexer:
      // screen has no sixel, and a multiplexer that cannot be asked may show
      // the frame on a terminal that has none.
      return kTermSymbols;
    case kNoMultiplexer:
      break;
  }
  // The terminal's own word beats the database: xterm lists sixel only in its
  // reply.
  if (traits.repliedSixel) return kTermSixel;
  if (traits.databaseKitty) return kTermKitty;
  if (traits.databaseIterm2) return kTermIterm2;
  if (traits.databaseSixel) return kTermSixel;
  return kTermSymbols;
}

TermMode LayoutMode(TermMode chosen, Multiplexer multiplexer, bool textsOverImage) {
  // tmux drops a sixel image as soon as a character is written into any of
  // its cells, on every terminal at once.
  if (chosen == kTermSixel && multiplexer == kTmux && textsOverImage) return kTermSymbols;
  return chosen;
}

Multiplexer MultiplexerNamed(const char* term, const char* tmux, const char* tmuxPane,
                             const char* sty) {
  if (TmuxInnermost(term, tmux, sty)) return Set(tmuxPane) ? kTmux : kOtherMultiplexer;
  if (Set(sty) || Set(tmux)) return kOtherMultiplexer;
  // Named by TERM alone, the multiplexer runs on another machine (ssh passes
  // TERM on, not TMUX) or its variables were dropped.
  return term != nullptr && NamesMultiplexer(term) ? kOtherMultiplexer : kNoMultiplexer;
}

// Tab-separated, one client a line: its terminal's cell size in pixels (0
// where the terminal reports none), the features tmux gives it (from its
// attributes reply and the terminal-features option), its terminal's own name
// for itself, TERM, and every pane of every window of its session.
const char kTmuxClientsFormat[] =
    "#{client_cell_width}\t#{client_cell_height}\t#{client_termfeatures}\t#{client_termtype}\t"
    "#{client_termname}\t#{W:#{P:#{pane_id} }}";

bool TmuxViewersSixel(std::string_view listing, std::string_view pane) {
  if (pane.empty()) return false;
  bool viewed = false;
  for (std::string_view line : Split(listing, '\n')) {
    if (line.empty()) continue;
    const std::vector<std::string_view> fields = Split(line, '\t');
    if (fields.size() != kClientFields) return false;
    if (!HasItem(fields[kPanes], ' ', pane)) continue;
    viewed = true;
    // tmux draws an image on a terminal whose cell size it does not know as
    // a line of text. A client that is itself in a multiplexer's pane hands
    // the image to another set of terminals that cannot be asked.
    const bool draws = Positive(fields[kCellWidth]) && Positive(fields[kCellHeight]) &&
                       HasItem(fields[kFeatures], ',', "sixel") &&
                       !fields[kTermType].starts_with("tmux") &&
                       !NamesMultiplexer(fields[kTermName]);
    if (!draws) return false;
  }
  return viewed;
}

bool LinuxConsoleNamed(const char* term) {
  return StartsWith(term, "linux");
}

bool LinuxConsoleFont(const char* term) {
  // screen passes 16-colour SGR on as it is, but maps the 256 colours to the
  // console's 16 its own way (brown comes out red).
  return LinuxConsoleNamed(term) || StartsWith(term, "screen.linux");
}

TermFacts WithAnswer(TermFacts facts, const TerminalAnswer& answer) {
  switch (answer.kind) {
    case TerminalAnswer::kAttributes:
      facts.attributes = true;
      facts.repliedSixel = answer.sixel;
      break;
    case TerminalAnswer::kSixelLimit:
      facts.sixelMaxWidth = answer.sixelMaxWidth;
      facts.sixelMaxHeight = answer.sixelMaxHeight;
      break;
  }
  return facts;
}

TermSetup DecideTermSetup(const TermFacts& facts) {
  TermSetup setup = {};
  setup.traits.databaseSixel = facts.databaseSixel;
  setup.traits.databaseKitty = facts.databaseKitty;
  setup.traits.databaseIterm2 = facts.databaseIterm2;
  setup.traits.repliedSixel = facts.attributes && facts.repliedSixel;
  setup.traits.multiplexer = MultiplexerNamed(facts.term, facts.tmux, facts.tmuxPane, facts.sty);
  setup.colours = LinuxConsoleFont(facts.term) ? kColours16
                  : ScreenMayBeInnermost(facts.term, facts.tmux, facts.sty)
                      ? ScreenColours(facts.term)
                  : facts.databaseDirect ? kColoursDirect
                  : facts.database256    ? kColours256
                                         : kColours16;
  // GNU screen 4 holds a lone Esc back while its window has the mouse
  // reported, until the next byte comes: Esc would no longer end the view.
  setup.mouseReports = !ScreenMayBeInnermost(facts.term, facts.tmux, facts.sty);
  setup.sixelMaxWidth = facts.sixelMaxWidth > 0 ? facts.sixelMaxWidth : kAssumedSixelMax;
  setup.sixelMaxHeight = facts.sixelMaxHeight > 0 ? facts.sixelMaxHeight : kAssumedSixelMax;
  // The box's UTF-8 bytes would come out as other letters and C1 controls
  // where the terminal's text is not UTF-8, and the Linux console's 16-colour
  // font has no box. The font is the terminal's, whatever a screen in between
  // passes on of its colours.
  setup.utf8Text = Utf8Locale(facts.lcAll, facts.lcCtype, facts.lang);
  setup.boxedText = !LinuxConsoleFont(facts.term) && (facts.databaseDirect || facts.database256) &&
                    setup.utf8Text;
  setup.linuxPalette = LinuxConsoleNamed(facts.term);
  return setup;
}
