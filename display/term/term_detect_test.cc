// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_detect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ChooseTermMode looks at the multiplexer before any terminal trait, so the rows fall into two
// groups. With none, the order is replied sixel, kitty, iTerm2, then the database's sixel: "kitty
// before sixel" has both database flags set and gets kitty. Inside tmux, sixel needs the reply and
// the viewers together, and the rows "tmux 3.3" and "tmux 3.5, a client without sixel" each lack
// one of the two.
TEST(TermDetect, ModeChoice) {
  struct {
    const char* name;
    // Filled by position: database sixel, kitty, iTerm2, replied sixel, multiplexer, viewers'
    // sixel. The first four are all bool, so reordering them in TermTraits would still compile and
    // quietly change what these rows test.
    TermTraits traits;
    TermMode mode;
  } table[] = {
      {"nothing known", {false, false, false, false, kNoMultiplexer, false}, kTermSymbols},
      {"xterm -ti vt340", {false, false, false, true, kNoMultiplexer, false}, kTermSixel},
      {"foot, from the database", {true, false, false, false, kNoMultiplexer, false}, kTermSixel},
      {"kitty", {false, true, false, false, kNoMultiplexer, false}, kTermKitty},
      {"iTerm2", {false, false, true, false, kNoMultiplexer, false}, kTermIterm2},
      {"kitty before sixel", {true, true, false, false, kNoMultiplexer, false}, kTermKitty},
      {"both say sixel", {true, false, false, true, kNoMultiplexer, false}, kTermSixel},
      {"kitty outside a tmux", {false, true, false, false, kTmux, false}, kTermSymbols},
      {"foot outside a screen",
       {true, false, false, false, kOtherMultiplexer, false},
       kTermSymbols},
      {"tmux 3.3", {false, false, false, false, kTmux, true}, kTermSymbols},
      {"tmux 3.5, a client without sixel", {false, false, false, true, kTmux, false}, kTermSymbols},
      {"tmux 3.5, every client with sixel", {false, false, false, true, kTmux, true}, kTermSixel},
      {"tmux 3.5 over ssh", {false, false, false, true, kOtherMultiplexer, false}, kTermSymbols},
      {"kitty outside a tmux over ssh",
       {false, true, false, false, kOtherMultiplexer, false},
       kTermSymbols},
  };
  for (const auto& row : table) EXPECT_EQ(ChooseTermMode(row.traits), row.mode) << row.name;
}

// The mode falls back to symbols when three things meet: sixel, tmux and texts over the image. The
// first row has all three; each later row drops at least one and must keep its chosen mode.
TEST(TermDetect, LayoutMode) {
  struct {
    TermMode chosen;
    Multiplexer multiplexer;
    bool textsOverImage;
    TermMode mode;
  } table[] = {
      {kTermSixel, kTmux, true, kTermSymbols},  // tmux would drop the image
      {kTermSixel, kTmux, false, kTermSixel},
      {kTermSixel, kNoMultiplexer, true, kTermSixel},
      {kTermKitty, kNoMultiplexer, true, kTermKitty},
      {kTermSymbols, kTmux, true, kTermSymbols},
  };
  for (const auto& row : table) {
    EXPECT_EQ(LayoutMode(row.chosen, row.multiplexer, row.textsOverImage), row.mode)
        << TermModeName(row.chosen) << " " << row.multiplexer << " " << row.textsOverImage;
  }
}

// An empty variable counts as unset, which is why rows mix "" and nullptr. The answer comes in
// steps: is tmux innermost, then does it have a pane id, then is STY or TMUX set at all, and last
// what TERM says. With "tmux", TMUX and STY set but no pane, tmux is innermost yet cannot be asked
// about a pane, so the result is kOtherMultiplexer.
TEST(TermDetect, MultiplexerNamed) {
  // MultiplexerNamed tests this value for being non-empty and never parses it, so the socket path
  // and numbers are free to be anything.
  const char* tmux = "/tmp/tmux-1000/default,1234,0";
  struct {
    const char *term, *tmux, *pane, *sty;
    Multiplexer named;
  } table[] = {
      {"tmux-256color", tmux, "%3", nullptr, kTmux},
      {"screen", tmux, "%0", "", kTmux},          // tmux 3.3's own TERM
      {"xterm-256color", tmux, "%0", "", kTmux},  // a default-terminal of the user's
      {"tmux-256color", nullptr, nullptr, nullptr, kOtherMultiplexer},  // reached over ssh
      {"tmux-256color", tmux, nullptr, nullptr, kOtherMultiplexer},
      {"screen.xterm-256color", "", "", "", kOtherMultiplexer},
      {"screen", nullptr, nullptr, "1234.pts-0.host", kOtherMultiplexer},
      // Nested, the innermost sets TERM and inherits the other's variables.
      {"screen", tmux, "%0", "1234.pts-0.host", kOtherMultiplexer},  // screen inside tmux
      {"screen-256color", tmux, "%0", "1234.pts-0.host", kOtherMultiplexer},
      {"tmux-256color", tmux, "%0", "1234.pts-0.host", kTmux},  // tmux inside screen
      {"tmux", tmux, nullptr, "1234.pts-0.host", kOtherMultiplexer},
      {"xterm-256color", tmux, "%0", "1234.pts-0.host", kOtherMultiplexer},  // either
      {"tmux-256color", nullptr, nullptr, "1234.pts-0.host", kOtherMultiplexer},
      {"xterm-256color", "", "", "", kNoMultiplexer},
      {nullptr, nullptr, nullptr, nullptr, kNoMultiplexer},
  };
  for (const auto& row : table) {
    EXPECT_EQ(MultiplexerNamed(row.term, row.tmux, row.pane, row.sty), row.named)
        << (row.term ? row.term : "no TERM") << " " << (row.tmux ? row.tmux : "no TMUX") << " "
        << (row.pane ? row.pane : "no TMUX_PANE") << " " << (row.sty ? row.sty : "no STY");
  }
}

// One line of list-clients output in kTmuxClientsFormat.
std::string Client(const std::string& cells, const std::string& features, const std::string& type,
                   const std::string& name, const std::string& panes) {
  // Splits "6x13" into "6" and "13". A bare "x" gives two empty fields, which the control client
  // row relies on. With no 'x' at all, find returns npos and npos + 1 wraps to 0, so both fields
  // would hold the whole string.
  const std::string cellWidth = cells.substr(0, cells.find('x'));
  const std::string cellHeight = cells.substr(cells.find('x') + 1);
  // The fields must follow the order of ClientField, six to a line. The line end lets listings be
  // joined with +; the empty piece it leaves after the last line is skipped by TmuxViewersSixel.
  return cellWidth + "\t" + cellHeight + "\t" + features + "\t" + type + "\t" + name + "\t" +
         panes + "\n";
}

// As tmux 3.5a lists xterm -ti vt340, plain xterm and kitty.
const std::string kVt340 = Client(
    "6x13", "256,bpaste,ccolour,clipboard,cstyle,extkeys,focus,mouse,rectfill,RGB,sixel,title",
    "XTerm(398)", "xterm", "%0 ");
// Same type, TERM, cell size and pane as kVt340, so it is the missing sixel in the features that
// must make the difference.
const std::string kXterm =
    Client("6x13", "256,bpaste,ccolour,clipboard,cstyle,extkeys,focus,margins,mouse,RGB,title",
           "XTerm(398)", "xterm", "%0 ");
const std::string kKitty = Client("9x18", "bpaste,ccolour,clipboard,cstyle,focus,title",
                                  "kitty(0.41.1)", "xterm-kitty", "%0 ");
const std::string kSixel = "RGB,sixel";

// A listing passes when at least one client holds the pane and no such client fails. Clients
// without the pane are skipped before their abilities are looked at, so an xterm on %5 does no
// harm to %0. A wrong field count rejects the whole listing, even after a good line:
// "6\t13\tsixel" has three fields, and a tab inside TERM makes seven.
TEST(TermDetect, TmuxViewersSixel) {
  struct {
    const char* name;
    std::string listing;
    const char* pane;
    bool sixel;
  } table[] = {
      {"vt340", kVt340, "%0", true},
      {"two vt340", kVt340 + kVt340, "%0", true},
      {"vt340 and xterm", kVt340 + kXterm, "%0", false},
      {"xterm and vt340", kXterm + kVt340, "%0", false},
      {"xterm", kXterm, "%0", false},
      {"kitty", kKitty, "%0", false},
      {"no client", "", "%0", false},
      {"an xterm on another session", kVt340 + Client("6x13", "RGB", "XTerm(398)", "xterm", "%5 "),
       "%0", true},
      {"only another session's clients", Client("6x13", kSixel, "", "xterm", "%5 "), "%0", false},
      {"our pane in another window", Client("6x13", kSixel, "", "xterm", "%1 %0 %2 "), "%0", true},
      {"%1 is not %10", Client("6x13", kSixel, "", "xterm", "%10 "), "%1", false},
      {"no cell size", Client("0x0", kSixel, "", "xterm", "%0 "), "%0", false},
      {"no cell height", Client("6x0", kSixel, "", "xterm", "%0 "), "%0", false},
      {"a control client", Client("x", kSixel, "", "xterm", "%0 "), "%0", false},
      {"inside another tmux", Client("6x13", kSixel, "tmux 3.5a", "tmux-256color", "%0 "), "%0",
       false},
      {"inside another tmux, TERM set", Client("6x13", kSixel, "tmux 3.5a", "xterm", "%0 "), "%0",
       false},
      {"inside screen", Client("6x13", kSixel, "", "screen.xterm-256color", "%0 "), "%0", false},
      {"no line end", kVt340.substr(0, kVt340.size() - 1), "%0", true},
      {"a line cut short", kVt340 + "6\t13\tsixel\n", "%0", false},
      {"a tab in TERM", Client("6x13", kSixel, "", "x\ty", "%0 "), "%0", false},
      {"no pane id", kVt340, "", false},
  };
  for (const auto& row : table) {
    EXPECT_EQ(TmuxViewersSixel(row.listing, row.pane), row.sixel) << row.name;
  }
}

// Both tests match a prefix of TERM, which is how "linux-16color" passes. The font test includes
// the palette test, so a row with palette true must have font true as well; "screen.linux" shows
// that the reverse does not hold.
TEST(TermDetect, LinuxConsoleNamed) {
  struct {
    const char* term;
    bool palette, font;
  } table[] = {
      {"linux", true, true},
      {"linux-16color", true, true},
      // screen takes the palette escapes for its own (unended) strings.
      {"screen.linux", false, true},
      {"screen", false, false},
      {"xterm-256color", false, false},
      {nullptr, false, false},
  };
  for (const auto& row : table) {
    EXPECT_EQ(LinuxConsoleNamed(row.term), row.palette) << (row.term ? row.term : "no TERM");
    EXPECT_EQ(LinuxConsoleFont(row.term), row.font) << (row.term ? row.term : "no TERM");
  }
}

}  // namespace

// Each row gives facts and the setup DecideTermSetup must make of them. Colours are settled by the
// first match: the Linux console's font, screen, the database's 24-bit colour, its 256-colour
// table, then 16 colours. A row meant to reach a later case must therefore avoid the earlier ones.
TEST(TermDetect, SetupFromTheFacts) {
  // The facts of a plain xterm in a UTF-8 locale that answered with nothing
  // beyond its attributes; each row changes what it needs.
  auto xterm = [] {
    // The braces zero the rest: flags are false, variables nullptr and sixel limits 0, which
    // DecideTermSetup reads as not reported and replaces with kAssumedSixelMax.
    TermFacts facts = {};
    facts.databaseDirect = true;
    facts.database256 = true;
    facts.term = "xterm-256color";
    facts.lang = "en_US.UTF-8";
    facts.attributes = true;
    return facts;
  };
  struct Row {
    // More than a label: the loop below compares it with "256 colours, not UTF-8" to know which
    // row expects utf8Text false. Renaming that row, or adding another without UTF-8, means
    // changing the comparison too.
    const char* name;
    TermFacts facts;
    bool repliedSixel;
    Multiplexer multiplexer;
    TermColours colours;
    int maxWidth, maxHeight;
    bool boxed, palette;
  };
  std::vector<Row> table;
  table.push_back({"plain xterm", xterm(), false, kNoMultiplexer, kColoursDirect, kAssumedSixelMax,
                   kAssumedSixelMax, true, false});
  {
    // The answers as they come: the limit first, the attributes last.
    TermFacts facts = xterm();
    // Cleared so that the row proves WithAnswer sets it. Each kind of answer writes its own fields
    // and leaves the others, so the limit of 1920 by 1080 survives the attributes that follow.
    facts.attributes = false;
    facts = WithAnswer(facts, {TerminalAnswer::kSixelLimit, false, 1920, 1080});
    facts = WithAnswer(facts, {TerminalAnswer::kAttributes, true, 0, 0});
    table.push_back({"a sixel limit that is not square", facts, true, kNoMultiplexer,
                     kColoursDirect, 1920, 1080, true, false});
    // Width and height fall back separately: 1920 stays and the height becomes 1000. The row above
    // holds its own copy of the facts and is not affected.
    facts.sixelMaxHeight = 0;
    table.push_back({"a width alone", facts, true, kNoMultiplexer, kColoursDirect, 1920,
                     kAssumedSixelMax, true, false});
  }
  {
    TermFacts facts = xterm();
    facts.attributes = false;
    facts.repliedSixel = true;  // what a reply cut short said does not count
    table.push_back({"no answer", facts, false, kNoMultiplexer, kColoursDirect, kAssumedSixelMax,
                     kAssumedSixelMax, true, false});
  }
  {
    TermFacts facts = xterm();
    facts.databaseDirect = false;
    facts.lang = "C";
    table.push_back({"256 colours, not UTF-8", facts, false, kNoMultiplexer, kColours256,
                     kAssumedSixelMax, kAssumedSixelMax, false, false});
    // The locale is UTF-8 again through LC_ALL, although LANG is still "C", so the missing box now
    // comes from the colours alone.
    facts.database256 = false;
    facts.lcAll = "C.UTF-8";
    table.push_back({"16 colours", facts, false, kNoMultiplexer, kColours16, kAssumedSixelMax,
                     kAssumedSixelMax, false, false});
  }
  {
    TermFacts facts = xterm();
    // The database flags for 24-bit and 256 colours stay set from xterm(), so the row shows that
    // TERM overrules them.
    facts.term = "linux";
    table.push_back({"the Linux console", facts, false, kNoMultiplexer, kColours16,
                     kAssumedSixelMax, kAssumedSixelMax, false, true});
    facts.term = "screen.linux";
    // The colours would be 16 by the screen rule too, as this TERM lacks "256color". It is the
    // missing box that shows the font being recognised through screen.
    facts.sty = "1234.pts-0.host";
    table.push_back({"screen on the Linux console", facts, false, kOtherMultiplexer, kColours16,
                     kAssumedSixelMax, kAssumedSixelMax, false, false});
  }
  {
    TermFacts facts = xterm();
    facts.term = "tmux-256color";
    facts.tmux = "/tmp/tmux-1000/default,4242,0";
    facts.tmuxPane = "%3";
    facts.repliedSixel = true;
    table.push_back({"tmux with sixel", facts, true, kTmux, kColoursDirect, kAssumedSixelMax,
                     kAssumedSixelMax, true, false});
  }
  // Multiplexers alone and nested, in an xterm, with the database's answers
  // for their environment: it lists 24-bit colour for any TERM=screen* once
  // TMUX is set, and for any TERM with COLORTERM=truecolor but screen's.
  auto inside = [&](const char* term, bool tmux, bool sty, bool databaseDirect) {
    TermFacts facts = xterm();
    facts.term = term;
    // TermFacts keeps plain pointers. These are string literals, which outlive the lambda and the
    // table; a pointer into a local std::string would dangle by the time the loop reads it.
    facts.tmux = tmux ? "/tmp/tmux-1000/default,4242,0" : nullptr;
    facts.tmuxPane = tmux ? "%3" : nullptr;
    facts.sty = sty ? "1234.pts-0.host" : nullptr;
    facts.databaseDirect = databaseDirect;
    return facts;
  };
  // screen would drop the 24-bit colours, leaving a frame without any.
  table.push_back({"screen inside tmux", inside("screen", true, true, true), false,
                   kOtherMultiplexer, kColours16, kAssumedSixelMax, kAssumedSixelMax, true, false});
  table.push_back({"screen-256color inside tmux", inside("screen-256color", true, true, true),
                   false, kOtherMultiplexer, kColours256, kAssumedSixelMax, kAssumedSixelMax, true,
                   false});
  // The box stays although the colours drop to 16, because boxedText looks at the database's
  // flags, not at the colours chosen, and database256 is still set.
  table.push_back({"screen alone", inside("screen", false, true, false), false, kOtherMultiplexer,
                   kColours16, kAssumedSixelMax, kAssumedSixelMax, true, false});
  table.push_back({"screen in xterm-256color", inside("screen.xterm-256color", false, true, false),
                   false, kOtherMultiplexer, kColours256, kAssumedSixelMax, kAssumedSixelMax, true,
                   false});
  // STY alone marks screen here. "256color" in TERM then selects the table, even though the
  // database claims 24-bit colour.
  table.push_back({"screen with its user's TERM", inside("xterm-256color", false, true, true),
                   false, kOtherMultiplexer, kColours256, kAssumedSixelMax, kAssumedSixelMax, true,
                   false});
  table.push_back({"TERM=screen over ssh", inside("screen", false, false, false), false,
                   kOtherMultiplexer, kColours16, kAssumedSixelMax, kAssumedSixelMax, true, false});
  // tmux turns every colour into one its terminal has. An older tmux calls
  // itself screen, and inside screen is taken for one.
  table.push_back({"tmux inside screen, COLORTERM=truecolor",
                   inside("tmux-256color", true, true, true), false, kTmux, kColoursDirect,
                   kAssumedSixelMax, kAssumedSixelMax, true, false});
  table.push_back({"tmux alone", inside("tmux-256color", true, false, false), false, kTmux,
                   kColours256, kAssumedSixelMax, kAssumedSixelMax, true, false});
  // With TMUX set and no STY, tmux is innermost whatever TERM says, so the screen rule for colours
  // does not apply.
  table.push_back({"an older tmux alone", inside("screen", true, false, true), false, kTmux,
                   kColoursDirect, kAssumedSixelMax, kAssumedSixelMax, true, false});
  {
    // screen answers the attributes query itself; whatever an answer says, no
    // image passes it.
    TermFacts facts = inside("screen.xterm-256color", true, true, true);
    // The reply is kept in the traits, hence the true expected below, but kOtherMultiplexer
    // settles on symbols before the reply or the kitty flag is looked at.
    facts.repliedSixel = true;
    facts.databaseKitty = true;
    table.push_back({"screen inside tmux, sixel and kitty further out", facts, true,
                     kOtherMultiplexer, kColours256, kAssumedSixelMax, kAssumedSixelMax, true,
                     false});
  }
  for (const Row& row : table) {
    const TermSetup setup = DecideTermSetup(row.facts);
    EXPECT_EQ(setup.traits.repliedSixel, row.repliedSixel) << row.name;
    EXPECT_EQ(setup.traits.multiplexer, row.multiplexer) << row.name;
    EXPECT_FALSE(setup.traits.viewersSixel) << row.name;
    EXPECT_EQ(setup.colours, row.colours) << row.name;
    EXPECT_EQ(setup.sixelMaxWidth, row.maxWidth) << row.name;
    EXPECT_EQ(setup.sixelMaxHeight, row.maxHeight) << row.name;
    EXPECT_EQ(setup.boxedText, row.boxed) << row.name;
    // The Linux console's font has the letters, not the box.
    EXPECT_EQ(setup.utf8Text, std::string(row.name) != "256 colours, not UTF-8") << row.name;
    EXPECT_EQ(setup.linuxPalette, row.palette) << row.name;
    // Only tmux can be asked whether the terminals past it have sixel, and
    // that is left to the layout: until then the frame is block symbols.
    if (row.multiplexer != kNoMultiplexer) {
      EXPECT_EQ(ChooseTermMode(setup.traits), kTermSymbols) << row.name;
    }
  }
}

// Reports are off exactly where ScreenMayBeInnermost holds: tmux is not innermost, and STY is set
// or TERM starts with "screen". The same TERM "screen" thus gives true with TMUX set and false
// without it.
TEST(TermDetect, TheMouseIsReportedButWhereScreenMayHoldEscBack) {
  struct Row {
    const char* name;
    const char* term;
    const char* tmux;
    const char* sty;
    bool reported;
  };
  // Within this test the name hides the enumerator kTmux of Multiplexer; here it is a value for
  // the TMUX variable.
  constexpr const char* kTmux = "/run/user/1000/tmux-1000/default,4242,0";
  constexpr const char* kSty = "1234.pts-0.host";
  const Row rows[] = {
      {"xterm", "xterm-256color", nullptr, nullptr, true},
      {"tmux", "tmux-256color", kTmux, nullptr, true},
      {"an older tmux calling itself screen", "screen", kTmux, nullptr, true},
      {"tmux inside screen", "tmux-256color", kTmux, kSty, true},
      {"screen alone", "screen", nullptr, kSty, false},
      {"screen with its user's TERM", "xterm-256color", nullptr, kSty, false},
      {"screen inside tmux", "screen-256color", kTmux, kSty, false},
      {"TERM=screen over ssh", "screen", nullptr, nullptr, false},
  };
  for (const Row& row : rows) {
    TermFacts facts = {};
    facts.term = row.term;
    facts.tmux = row.tmux;
    // Set together with TMUX to keep the facts consistent. The mouse decision does not read it;
    // the multiplexer in the traits does.
    facts.tmuxPane = row.tmux != nullptr ? "%3" : nullptr;
    facts.sty = row.sty;
    EXPECT_EQ(DecideTermSetup(facts).mouseReports, row.reported) << row.name;
  }
}
