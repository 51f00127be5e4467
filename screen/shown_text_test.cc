// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks ShownText against tables of raw bytes and the exact text each should give. One table
// sends malformed bytes and controls through three modes; the other sends well-formed format
// characters and noncharacters through the UTF-8 mode alone. A row here pairs one input with its
// three expected texts.
struct Case {
  const char* name;
  // A std::string with an explicit length keeps a NUL inside the input, which a plain literal
  // would end at.
  std::string raw;
  std::string utf8, boxed, ascii;
};

TEST(ShownText, ControlsAndStrayBytesBecomeBoxes) {
  // Some literals are split because a hex escape takes every hex digit after it: "\x9b" followed
  // directly by 2 would read as one escape. In the cut-off row, E4 asks for three bytes but two
  // remain, so E4 and B8 each become a box.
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
       "□2J□", "□2J□", "?2J?"},
      {"NUL and CR LF", std::string("a\0b\r\n", 5), "a□b□□", "a□b□□", "a?b??"},
      {"characters kept", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8e\xb5 \xc2\xa0",
       "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8e\xb5 \xc2\xa0", "caf\xc3\xa9 □ □ □", "caf? ? ? ?"},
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
    // Cells from 0x80 up become '?' here, so the é that the boxed cells keep is lost.
    EXPECT_EQ(ShownText(c.raw, ShownAs::kCellsAscii), c.ascii);
  }
}

// These inputs decode properly, so the boxes come from the code point checks: U+1FFFE masked with
// 0xFFFE gives 0xFFFE and is boxed, while U+10FFFD gives 0xFFFC and is kept.
TEST(ShownText, FormatCharactersAndNoncharactersBecomeBoxesInUtf8) {
  // The cells show every byte that is no printable ASCII as a box anyway.
  const struct {
    const char* name;
    std::string raw, utf8;
  } cases[] = {
      {"right-to-left override", "abc\u202Egnp.wav", "abc□gnp.wav"},
      {"joiners and marks", "a\u200Db\u200Cc\u200Ed\u200Fe\u061Cf\u180Eg", "a□b□c□d□e□f□g"},
      {"embeddings, isolates, their ends", "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x",
       "□□□□□□□□x"},
      {"invisible ones", "\u00AD\u200B\u2060\u2064\u206A\u206F\uFEFF\uFFF9\uFFFB", "□□□□□□□□□"},
      {"line and paragraph separators", "a\u2028b\u2029c", "a□b□c"},
      {"Arabic and Syriac marks", "\u0600\u0605\u06DD\u070F\u0890\u08E2", "□□□□□□"},
      {"beyond the BMP",
       "\U000110BD\U00013430\U0001343F\U0001BCA3\U0001D173\U000E0001\U000E0041\U000E007F",
       "□□□□□□□□"},
      {"noncharacters", "\uFDD0\uFDEF\uFFFE\uFFFF\U0001FFFE\U0010FFFF", "□□□□□□"},
      // The neighbours of the ranges are shown as they are.
      {"kept",
       "\u00AC\u00AE\u200A\u2010\u2027\u202F\u205F\u2065\u2070\uFDCF\uFDF0\uFFFD\U0001342E"
       "\U0001D17B\U000E0080\U0010FFFD",
       "\u00AC\u00AE\u200A\u2010\u2027\u202F\u205F\u2065\u2070\uFDCF\uFDF0\uFFFD\U0001342E"
       "\U0001D17B\U000E0080\U0010FFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownText(c.raw, ShownAs::kUtf8), c.utf8) << c.name;
  }
}

}  // namespace
