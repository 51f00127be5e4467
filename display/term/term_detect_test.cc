// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_detect.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TermDetect, RepliesAreCutOutOfTheKeys) {
  struct {
    const char* name;
    std::string bytes;
    bool timeUp;
    bool attributes, sixel, unfinished;
    int maxWidth, maxHeight;
    std::string keys;
  } table[] = {
      {"vt340 with sixel", "\x1b[?63;1;2;3;4;6;8;9;15;16;29c", false, true, true, false, 0, 0, ""},
      {"sixel last", "\x1b[?62;4c", false, true, true, false, 0, 0, ""},
      {"plain xterm", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", false, true, false, false, 0, 0,
       ""},
      {"tmux", "\x1b[?1;2c", false, true, false, false, 0, 0, ""},
      {"44 is not 4", "\x1b[?62;44;14c", false, true, false, false, 0, 0, ""},
      {"keys before and after", "a\x1b[A\x1b[?62;4cq", false, true, true, false, 0, 0, "a\x1b[Aq"},
      {"xterm's sixel limit", "\x1b[?2;0;1000;1000S\x1b[?63;4c", false, true, true, false, 1000,
       1000, ""},
      {"a larger limit", "\x1b[?2;0;4096;2048S\x1b[?63;4c", false, true, true, false, 4096, 2048,
       ""},
      {"limit refused", "\x1b[?2;3;0S\x1b[?63;4c", false, true, true, false, 0, 0, ""},
      {"another item's limit", "\x1b[?1;0;256S\x1b[?63;4c", false, true, true, false, 0, 0, ""},
      {"keys between the replies", "\x1b[?2;0;800;600Sx\x1b[?63;4c", false, true, true, false, 800,
       600, "x"},
      {"limit only", "\x1b[?2;0;1000;1000S", false, false, false, false, 1000, 1000, ""},
      {"split after ESC", "x\x1b", false, false, false, true, 0, 0, "x"},
      {"split after ESC [", "\x1b[", false, false, false, true, 0, 0, ""},
      {"split inside the list", "\x1b[?62;", false, false, false, true, 0, 0, ""},
      {"split after the limit", "\x1b[?2;0;1000;1000S\x1b[?6", false, false, false, true, 1000,
       1000, ""},
      {"a lone Esc at the end is a key", "x\x1b", true, false, false, false, 0, 0, "x\x1b"},
      {"Esc then the reply", "\x1b\x1b[?62;4c", false, true, true, false, 0, 0, "\x1b"},
      {"a cut reply is dropped", "x\x1b[?62;", true, false, false, false, 0, 0, "x"},
      {"arrow keys only", "\x1b[A\x1b[B", false, false, false, false, 0, 0, "\x1b[A\x1b[B"},
      {"garbage in the list", "\x1b[?6x2;4c", false, false, false, false, 0, 0, "\x1b[?6x2;4c"},
      {"garbage then a reply", "\x1b[?6x\x1b[?4c", false, true, true, false, 0, 0, "\x1b[?6x"},
      {"another reply", "\x1b[>41;379;0c", false, false, false, false, 0, 0, "\x1b[>41;379;0c"},
      {"nothing", "", false, false, false, false, 0, 0, ""},
      {"endless digits", "\x1b[?" + std::string(100, '1'), false, false, false, false, 0, 0,
       "\x1b[?" + std::string(100, '1')},
  };
  for (const auto& row : table) {
    TermReplies got = SplitReplies(reinterpret_cast<const uint8_t*>(row.bytes.data()),
                                   row.bytes.size(), row.timeUp);
    EXPECT_EQ(got.attributes, row.attributes) << row.name;
    EXPECT_EQ(got.sixel, row.sixel) << row.name;
    EXPECT_EQ(got.unfinished, row.unfinished) << row.name;
    EXPECT_EQ(got.sixelMaxWidth, row.maxWidth) << row.name;
    EXPECT_EQ(got.sixelMaxHeight, row.maxHeight) << row.name;
    EXPECT_EQ(got.keys, row.keys) << row.name;
  }
}

// A reply cut by a read is kept from its first byte and split once the rest
// has come; the keys around it keep their order.
TEST(TermDetect, ReplySplitAcrossReads) {
  const std::string first = "a\x1b[C\x1b[?6";
  TermReplies got =
      SplitReplies(reinterpret_cast<const uint8_t*>(first.data()), first.size(), false);
  EXPECT_TRUE(got.unfinished);
  EXPECT_EQ(got.keys, "a\x1b[C");
  ASSERT_EQ(got.used, 4U);
  const std::string second = first.substr(got.used) + "3;4cb";
  got = SplitReplies(reinterpret_cast<const uint8_t*>(second.data()), second.size(), false);
  EXPECT_TRUE(got.attributes && got.sixel);
  EXPECT_FALSE(got.unfinished);
  EXPECT_EQ(got.keys, "b");
  EXPECT_EQ(got.used, second.size());
}

TEST(TermDetect, ModeChoice) {
  struct {
    TermTraits traits;
    TermMode mode;
  } table[] = {
      {{false, false, false, false, false}, kTermSymbols},
      {{false, false, false, true, false}, kTermSixel},   // xterm -ti vt340
      {{true, false, false, false, false}, kTermSixel},   // foot, from the database
      {{false, true, false, false, false}, kTermKitty},   // kitty
      {{false, false, true, false, false}, kTermIterm2},  // iTerm2
      {{true, true, false, false, false}, kTermKitty},
      {{true, false, false, true, false}, kTermSixel},
      {{false, true, false, false, true}, kTermSymbols},  // kitty outside a tmux
      {{true, false, false, false, true}, kTermSymbols},
      {{false, false, false, true, true}, kTermSixel},  // a tmux that announces sixel
  };
  for (const auto& row : table) {
    const TermTraits& t = row.traits;
    EXPECT_EQ(ChooseTermMode(t), row.mode) << t.databaseSixel << t.databaseKitty << t.databaseIterm2
                                           << t.repliedSixel << t.insideMultiplexer;
  }
  EXPECT_TRUE(MultiplexerNamed("tmux-256color", nullptr));
  EXPECT_TRUE(MultiplexerNamed("screen.xterm-256color", ""));
  EXPECT_TRUE(MultiplexerNamed("xterm", "/tmp/tmux-0/default,1,0"));
  EXPECT_FALSE(MultiplexerNamed("xterm-256color", ""));
  EXPECT_FALSE(MultiplexerNamed(nullptr, nullptr));
}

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
