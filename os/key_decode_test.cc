// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/key_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::literals;

DecodedKey Code(uint8_t code, size_t length) {
  return {DecodedKey::kKey, {KeyInput::kCode, code}, {}, length};
}
DecodedKey Ext(uint8_t scanCode, size_t length) {
  return {DecodedKey::kKey, {KeyInput::kExtended, scanCode}, {}, length};
}
DecodedKey Break() {
  return {DecodedKey::kKey, {KeyInput::kBreak, 3}, {}, 1};
}
DecodedKey Ignored(size_t length) {
  return {DecodedKey::kIgnored, {}, {}, length};
}
DecodedKey NeedMore() {
  return {DecodedKey::kNeedMore, {}, {}, 0};
}
DecodedKey Attributes(bool sixel, size_t length) {
  return {DecodedKey::kAnswer, {}, {TerminalAnswer::kAttributes, sixel, 0, 0}, length};
}
DecodedKey SixelLimit(int width, int height, size_t length) {
  return {DecodedKey::kAnswer, {}, {TerminalAnswer::kSixelLimit, false, width, height}, length};
}
DecodedKey PasteStart() {
  return {DecodedKey::kPasteStart, {}, {}, 6};
}
DecodedKey Pointer(int col, int row, size_t length) {
  return {DecodedKey::kPointer, {}, {}, length, {col, row}};
}

std::string Describe(const DecodedKey& decoded) {
  switch (decoded.kind) {
    case DecodedKey::kNeedMore:
      return "need more";
    case DecodedKey::kIgnored:
      return "ignored " + std::to_string(decoded.length);
    case DecodedKey::kPasteStart:
      return "paste start " + std::to_string(decoded.length);
    case DecodedKey::kPointer:
      return "pointer at " + std::to_string(decoded.pointer.col) + "," +
             std::to_string(decoded.pointer.row) + " length " + std::to_string(decoded.length);
    case DecodedKey::kAnswer:
      if (decoded.answer.kind == TerminalAnswer::kAttributes) {
        return std::string("attributes, sixel ") + (decoded.answer.sixel ? "yes" : "no") +
               " length " + std::to_string(decoded.length);
      }
      return "sixel limit " + std::to_string(decoded.answer.sixelMaxWidth) + "x" +
             std::to_string(decoded.answer.sixelMaxHeight) + " length " +
             std::to_string(decoded.length);
    case DecodedKey::kKey:
      break;
  }
  const char* kinds[] = {"code", "extended", "break"};
  return std::string(kinds[decoded.key.kind]) + " " + std::to_string(decoded.key.code) +
         " length " + std::to_string(decoded.length);
}

std::string Escaped(std::string_view bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    if (byte == 0x1b) {
      text += "ESC";
    } else if (byte < 0x20 || byte >= 0x7f) {
      text += "\\x" + std::to_string(byte);
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

DecodedKey Decode(std::string_view bytes, bool complete) {
  return DecodeKeyBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), complete);
}

struct DecodeCase {
  std::string_view bytes;
  bool complete;
  DecodedKey expected;
};

constexpr bool kWaiting = false;
constexpr bool kComplete = true;

// The expected codes are numbers as the PC's documentation gives them, not the
// names in pc_keys.h: this table is what holds those names to the PC's codes.
const DecodeCase kDecodeCases[] = {
    // Plain bytes.
    {"a"sv, kWaiting, Code('a', 1)},
    {"\r"sv, kWaiting, Code(13, 1)},
    {"\n"sv, kWaiting, Code(13, 1)},
    {"\177"sv, kWaiting, Code(8, 1)},
    {"\003"sv, kWaiting, Break()},
    {"\0"sv, kWaiting, Ext(3, 1)},
    {"+-"sv, kWaiting, Code('+', 1)},
    // UTF-8: a whole character, its code point when it fits a byte.
    {"\303\270"sv, kWaiting, Code(0xf8, 2)},  // xterm's default Alt+x
    {"\303\251x"sv, kWaiting, Code(0xe9, 2)},
    {"\342\202\254"sv, kWaiting, Code('?', 3)},
    {"\360\237\230\200"sv, kWaiting, Code('?', 4)},
    {"\303"sv, kWaiting, NeedMore()},
    {"\342\202"sv, kWaiting, NeedMore()},
    {"\342\202"sv, kComplete, Code(0xe2, 1)},
    {"\303A"sv, kWaiting, Code(0xc3, 1)},  // stray lead byte
    {"\270"sv, kWaiting, Code(0xb8, 1)},   // stray continuation byte
    {"\300\201"sv, kWaiting, Code(0xc0, 1)},
    {"\340\201\201"sv, kWaiting, Code(0xe0, 1)},  // overlong
    // xterm normal mode and tmux.
    {"\033[A"sv, kWaiting, Ext(72, 3)},
    {"\033[B"sv, kWaiting, Ext(80, 3)},
    {"\033[C"sv, kWaiting, Ext(77, 3)},
    {"\033[D"sv, kWaiting, Ext(75, 3)},
    {"\033[H"sv, kWaiting, Ext(71, 3)},
    {"\033[F"sv, kWaiting, Ext(79, 3)},
    {"\033[1~"sv, kWaiting, Ext(71, 4)},
    {"\033[2~"sv, kWaiting, Ext(82, 4)},
    {"\033[3~"sv, kWaiting, Ext(83, 4)},
    {"\033[4~"sv, kWaiting, Ext(79, 4)},
    {"\033[5~"sv, kWaiting, Ext(73, 4)},
    {"\033[6~"sv, kWaiting, Ext(81, 4)},
    {"\033[7~"sv, kWaiting, Ext(71, 4)},
    {"\033[8~"sv, kWaiting, Ext(79, 4)},
    {"\033[11~"sv, kWaiting, Ext(59, 5)},
    {"\033[14~"sv, kWaiting, Ext(62, 5)},
    {"\033[15~"sv, kWaiting, Ext(63, 5)},
    {"\033[17~"sv, kWaiting, Ext(64, 5)},
    {"\033[18~"sv, kWaiting, Ext(65, 5)},
    {"\033[19~"sv, kWaiting, Ext(66, 5)},
    {"\033[20~"sv, kWaiting, Ext(67, 5)},
    {"\033[21~"sv, kWaiting, Ext(68, 5)},
    {"\033[23~"sv, kWaiting, Ext(133, 5)},
    {"\033[24~"sv, kWaiting, Ext(134, 5)},
    {"\033[Z"sv, kWaiting, Ext(15, 3)},
    // Modifiers read as the plain key.
    {"\033[1;5C"sv, kWaiting, Ext(77, 6)},
    {"\033[1;2A"sv, kWaiting, Ext(72, 6)},
    {"\033[5;2~"sv, kWaiting, Ext(73, 6)},
    {"\033[1;3P"sv, kWaiting, Ext(59, 6)},
    // xterm application mode.
    {"\033OA"sv, kWaiting, Ext(72, 3)},
    {"\033OB"sv, kWaiting, Ext(80, 3)},
    {"\033OC"sv, kWaiting, Ext(77, 3)},
    {"\033OD"sv, kWaiting, Ext(75, 3)},
    {"\033OH"sv, kWaiting, Ext(71, 3)},
    {"\033OF"sv, kWaiting, Ext(79, 3)},
    {"\033OP"sv, kWaiting, Ext(59, 3)},
    {"\033OQ"sv, kWaiting, Ext(60, 3)},
    {"\033OR"sv, kWaiting, Ext(61, 3)},
    {"\033OS"sv, kWaiting, Ext(62, 3)},
    {"\033O5P"sv, kWaiting, Ext(59, 4)},
    {"\033Ok"sv, kWaiting, Code('+', 3)},
    {"\033Om"sv, kWaiting, Code('-', 3)},
    {"\033OM"sv, kWaiting, Code(13, 3)},
    {"\033Oj"sv, kWaiting, Code('*', 3)},
    {"\033Oo"sv, kWaiting, Code('/', 3)},
    {"\033On"sv, kWaiting, Code('.', 3)},
    {"\033Op"sv, kWaiting, Code('0', 3)},
    {"\033Oy"sv, kWaiting, Code('9', 3)},
    // Linux console F1-F5.
    {"\033[[A"sv, kWaiting, Ext(59, 4)},
    {"\033[[E"sv, kWaiting, Ext(63, 4)},
    // Alt with a key.
    {"\033x"sv, kWaiting, Ext(45, 2)},
    {"\033X"sv, kWaiting, Ext(45, 2)},
    {"\033q"sv, kWaiting, Ext(16, 2)},
    {"\033p"sv, kWaiting, Ext(25, 2)},
    {"\033a"sv, kWaiting, Ext(30, 2)},
    {"\033l"sv, kWaiting, Ext(38, 2)},
    {"\033z"sv, kWaiting, Ext(44, 2)},
    {"\033m"sv, kWaiting, Ext(50, 2)},
    {"\0331"sv, kWaiting, Ext(120, 2)},
    {"\0339"sv, kWaiting, Ext(128, 2)},
    {"\0330"sv, kWaiting, Ext(129, 2)},
    {"\033-"sv, kWaiting, Ext(130, 2)},
    {"\033="sv, kWaiting, Ext(131, 2)},
    {"\033;"sv, kWaiting, Code(27, 1)},
    {"\033\r"sv, kWaiting, Code(27, 1)},
    {"\033\033[A"sv, kWaiting, Code(27, 1)},
    {"\033\303\251"sv, kWaiting, Code(27, 1)},
    // The answers to a terminal display's queries: the attributes, with or
    // without sixel (4), and the largest sixel image, width first.
    {"\033[?63;1;2;3;4;6;8;9;15;16;29c"sv, kWaiting, Attributes(true, 29)},
    {"\033[?62;4cx"sv, kWaiting, Attributes(true, 8)},
    {"\033[?64;1;2;6;9;15;16;17;18;21;22;28c"sv, kWaiting, Attributes(false, 35)},
    {"\033[?1;2c"sv, kWaiting, Attributes(false, 7)},
    {"\033[?62;44;14c"sv, kWaiting, Attributes(false, 12)},
    {"\033[?4c"sv, kWaiting, Attributes(true, 5)},
    {"\033[?2;0;1000;1000S"sv, kWaiting, SixelLimit(1000, 1000, 17)},
    {"\033[?2;0;1300;500S"sv, kWaiting, SixelLimit(1300, 500, 16)},
    {"\033[?2;0;4096;2048S"sv, kWaiting, SixelLimit(4096, 2048, 17)},
    {"\033[?2;3;0S"sv, kWaiting, Ignored(9)},     // refused
    {"\033[?1;0;256S"sv, kWaiting, Ignored(11)},  // another item's limit
    {"\033[?6x2;4c"sv, kWaiting, Ignored(5)},     // garbage ends the sequence
    {"\033[?6;2$y"sv, kWaiting, Ignored(8)},      // a mode report
    // Other terminal replies and reports are never keys.
    {"\033[>0;276;0c"sv, kWaiting, Ignored(11)},
    {"\033[12;40R"sv, kWaiting, Ignored(8)},
    {"\033[1;2R"sv, kWaiting, Ignored(6)},
    {"\033[8;24;80t"sv, kWaiting, Ignored(10)},
    {"\033[0n"sv, kWaiting, Ignored(4)},
    {"\033[I"sv, kWaiting, Ignored(3)},
    {"\033[O"sv, kWaiting, Ignored(3)},
    // The mouse: a wheel notch, down or right, is Right, up or left Left; with
    // Ctrl (16) "+" and "-"; Shift (4) and Alt (8) change nothing. Any other
    // report says where the pointer is, its cell counted from 0.
    {"\033[<65;12;5M"sv, kWaiting, Ext(77, 11)},
    {"\033[<64;12;5M"sv, kWaiting, Ext(75, 11)},
    {"\033[<67;1;1M"sv, kWaiting, Ext(77, 10)},
    {"\033[<66;1;1M"sv, kWaiting, Ext(75, 10)},
    {"\033[<81;12;5M"sv, kWaiting, Code('+', 11)},
    {"\033[<80;12;5M"sv, kWaiting, Code('-', 11)},
    {"\033[<83;12;5M"sv, kWaiting, Code('+', 11)},
    {"\033[<88;12;5M"sv, kWaiting, Code('-', 11)},  // Ctrl and Alt
    {"\033[<69;12;5M"sv, kWaiting, Ext(77, 11)},    // Shift
    {"\033[<73;12;5M"sv, kWaiting, Ext(77, 11)},    // Alt
    {"\033[<65;12;5m"sv, kWaiting, Ignored(11)},    // a wheel has no release
    {"\033[<0;12;5M"sv, kWaiting, Pointer(11, 4, 10)},
    {"\033[<0;12;5m"sv, kWaiting, Pointer(11, 4, 10)},
    {"\033[<35;300;120M"sv, kWaiting, Pointer(299, 119, 14)},  // a move, no button
    {"\033[<32;2;3M"sv, kWaiting, Pointer(1, 2, 10)},          // a drag
    {"\033[<0;0;5M"sv, kWaiting, Ignored(9)},                  // no cell 0
    {"\033[<0;12M"sv, kWaiting, Ignored(8)},
    {"\033[<0;1;2;3M"sv, kWaiting, Ignored(11)},
    {"\033[<0;1:2;3M"sv, kWaiting, Ignored(11)},
    {"\033[<65;12;5"sv, kWaiting, NeedMore()},
    // The old form, from terminals without the SGR one: bytes of number + 32.
    {"\033[Ma!!"sv, kWaiting, Ext(77, 6)},
    {"\033[M`!!"sv, kWaiting, Ext(75, 6)},
    {"\033[Mq!!"sv, kWaiting, Code('+', 6)},
    {"\033[Mc!!"sv, kWaiting, Ext(77, 6)},  // right, which has no release either
    {"\033[M +*"sv, kWaiting, Pointer(10, 9, 6)},
    {"\033[M#+*"sv, kWaiting, Pointer(10, 9, 6)},
    {"\033]11;rgb:0000/0000/0000\007"sv, kWaiting, Ignored(24)},
    {"\033]11;rgb:0000/0000/0000\033\\"sv, kWaiting, Ignored(25)},
    {"\033P1$r0m\033\\"sv, kWaiting, Ignored(9)},
    {"\033_Gi=31;OK\033\\"sv, kWaiting, Ignored(12)},
    {"\033]0;title\033[A"sv, kWaiting, Ignored(9)},  // an ESC ends the string
    {"\033[?5~"sv, kWaiting, Ignored(5)},            // a private marker is never a key
    {"\033[99~"sv, kWaiting, Ignored(5)},
    // A paste's start, and its end where no paste was started.
    {"\033[200~"sv, kWaiting, PasteStart()},
    {"\033[201~"sv, kWaiting, Ignored(6)},
    {"\033[200;5~"sv, kWaiting, Ignored(8)},
    {"\033[1$x"sv, kWaiting, Ignored(5)},
    {"\033Oa"sv, kWaiting, Ignored(3)},
    {"\033[[Z"sv, kWaiting, Ignored(4)},
    {"\033[1;\033[A"sv, kWaiting, Ignored(4)},  // a broken sequence
    // Prefixes wait for the rest; with complete set they are taken as typed.
    {"\033"sv, kWaiting, NeedMore()},
    {"\033"sv, kComplete, Code(27, 1)},
    {"\033["sv, kWaiting, NeedMore()},
    {"\033["sv, kComplete, Code(27, 1)},
    {"\033[1;"sv, kWaiting, NeedMore()},
    {"\033[1;"sv, kComplete, Ignored(4)},
    {"\033O"sv, kWaiting, NeedMore()},
    {"\033O"sv, kComplete, Ext(24, 2)},  // Alt+Shift+O
    {"\033P"sv, kComplete, Ext(25, 2)},
    {"\033]"sv, kComplete, Code(27, 1)},
    {"\033[["sv, kWaiting, NeedMore()},
    {"\033[M!"sv, kWaiting, NeedMore()},
    {"\033]0;ti"sv, kWaiting, NeedMore()},
    {"\033]0;ti"sv, kComplete, Ignored(6)},
    {"\033]0;ti\033"sv, kWaiting, NeedMore()},
    {"\033]0;ti\033"sv, kComplete, Ignored(6)},
    {"\033[A"sv, kComplete, Ext(72, 3)},
};

TEST(DecodeKeyBytes, ReadsEachTerminalFormAsItsPcKey) {
  for (const DecodeCase& test : kDecodeCases) {
    EXPECT_EQ(Describe(Decode(test.bytes, test.complete)), Describe(test.expected))
        << Escaped(test.bytes) << (test.complete ? " (complete)" : "");
  }
}

// Every sequence the table decodes must be waited for while only part of it
// has come, and must never stall once the wait is over: with complete set a
// prefix always yields a verdict that consumes at least one byte.
TEST(DecodeKeyBytes, WaitsForEveryPrefixAndTakesItWhenComplete) {
  for (const DecodeCase& test : kDecodeCases) {
    for (size_t length = 1; length < test.expected.length; ++length) {
      std::string_view prefix = test.bytes.substr(0, length);
      EXPECT_EQ(Decode(prefix, false).kind, DecodedKey::kNeedMore) << Escaped(prefix);
      DecodedKey taken = Decode(prefix, true);
      EXPECT_NE(taken.kind, DecodedKey::kNeedMore) << Escaped(prefix);
      EXPECT_GE(taken.length, 1u) << Escaped(prefix);
      EXPECT_LE(taken.length, length) << Escaped(prefix);
    }
  }
}

TEST(DecodeKeyBytes, DropsARunawaySequenceInsteadOfWaitingForever) {
  std::string csi = "\033[" + std::string(100, '1');
  EXPECT_EQ(Describe(Decode(csi, false)), Describe(Ignored(64)));
  std::string ss3 = "\033O" + std::string(100, '1');
  EXPECT_EQ(Describe(Decode(ss3, false)), Describe(Ignored(64)));
  std::string osc = "\033]" + std::string(1000, 'x');
  EXPECT_EQ(Describe(Decode(osc, false)), Describe(Ignored(512)));
}

}  // namespace
