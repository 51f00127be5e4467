// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string raw;
  std::string utf8, boxed, ascii;
};

TEST(ShownText, ControlsAndStrayBytesBecomeBoxes) {
  const Case cases[] = {
      {"plain", "a b~.wav", "a b~.wav", "a b~.wav", "a b~.wav"},
      {"OSC title", "a\x1b]2;X\x07z", "a□]2;X□z", "a□]2;X□z", "a?]2;X?z"},
      {"CSI and DEL", "\x1b[2J\x7f", "□[2J□", "□[2J□", "?[2J?"},
      {"C1 bytes",
       "\x9b"
       "2J\x90q\x9c",
       "□2J□q□", "□2J□q□", "?2J?q?"},
      {"C1 as UTF-8",
       "\xc2\x9b"
       "2J\xc2\x85",
       "□2J□", "□□2J□□", "??2J??"},
      {"NUL and CR LF", std::string("a\0b\r\n", 5), "a□b□□", "a□b□□", "a?b??"},
      {"characters kept", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8e\xb5 \xc2\xa0",
       "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8e\xb5 \xc2\xa0", "caf□□ □□□ □□□□ □□",
       "caf?? ??? ???? ??"},
      {"cut at the end", "a\xe4\xb8", "a□□", "a□□", "a??"},
      {"stray continuation",
       "\x80"
       "a\xbf",
       "□a□", "□a□", "?a?"},
      {"overlong ESC", "\xc1\x9b\xe0\x80\x9b", "□□□□□", "□□□□□", "?????"},
      {"surrogate, past U+10FFFF", "\xed\xa0\x80\xf4\x90\x80\x80", "□□□□□□□", "□□□□□□□", "???????"},
      {"a bad byte spares what follows", "\xe4x\xb8\xad", "□x□□", "□x□□", "?x??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownText(c.raw, ShownAs::kUtf8), c.utf8);
    EXPECT_EQ(ShownText(c.raw, ShownAs::kCellsBoxed), c.boxed);
    EXPECT_EQ(ShownText(c.raw, ShownAs::kCellsAscii), c.ascii);
  }
}

}  // namespace
