// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/term/term_encode.h"
#include "screen/framebuffer.h"

namespace {

// Why the bytes could do more than draw: an escape sequence the encoders never
// write, a control byte, a C1 control (also in its UTF-8 form) or malformed
// UTF-8 outside the image data. Empty when they only draw.
std::string WhatTheBytesWouldObey(const std::string& bytes) {
  const auto at = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0; };
  const auto where = [](size_t i) { return " at byte " + std::to_string(i); };
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t byte = at(i);
    if (byte == 0x1b && at(i + 1) == '[') {
      // Cursor moves, colours, erasing the line, synchronised updates.
      size_t end = i + 2;
      while (end < bytes.size() &&
             ((at(end) >= '0' && at(end) <= '9') || at(end) == ';' || at(end) == '?')) {
        ++end;
      }
      if (std::string("HmKhl").find(static_cast<char>(at(end))) == std::string::npos) {
        return "CSI ending in " + std::to_string(at(end)) + where(i);
      }
      i = end + 1;
    } else if (byte == 0x1b) {
      // Image data: a sixel string, a kitty chunk, an iTerm2 image.
      const std::string opening = bytes.substr(i, 7);
      const bool image = opening.starts_with("\x1bP") || opening.starts_with("\x1b_G") ||
                         opening.starts_with("\x1b]1337;");
      if (!image) return "ESC " + std::to_string(at(i + 1)) + where(i);
      size_t end = bytes.find("\x1b\\", i + 2);
      const size_t bell = bytes.find('\x07', i + 2);
      if (opening[1] == ']' && bell < end) end = bell - 1;
      if (end == std::string::npos) return "unended image" + where(i);
      if (bytes.find('\x1b', i + 1) < end) return "ESC inside image data" + where(i);
      i = end + 2;
    } else if (byte < 0x20 || byte == 0x7f) {
      return "control byte " + std::to_string(byte) + where(i);
    } else if (byte < 0x80) {
      ++i;
    } else {
      const size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
      if (length == 0 || (byte == 0xc2 && at(i + 1) < 0xa0)) {
        return "C1 or stray byte" + where(i);
      }
      for (size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xc0) != 0x80) return "malformed UTF-8" + where(i);
      }
      i += length;
    }
  }
  return "";
}

// A file name is outside input: in every mode and at every size, whether its
// text lies inside the frame or runs on past it, what the terminal receives
// only draws, and the name's letters are still there to read.
TEST(TermText, HostileNamesAreShownNeverObeyed) {
  const std::string payload =
      "\x1b]2;PWNED\x07\x1b[2J\x9b"
      "31m\x90q#0\x9c\xc2\x9b"
      "1m\x1bP1$r\x1b\\\x7f\xff.wav";
  const std::string names[] = {
      "a" + payload,                                   // inside the frame's width
      "a" + payload + std::string(60, 'x') + payload,  // past it
  };
  const TermSize sizes[] = {
      {120, 30, 0, 0},       // the long name runs past the frame
      {120, 30, 960, 480},   // pixel modes too small to read
      {200, 60, 1600, 960},  // pixel modes at scale 1
  };
  const struct {
    TermMode mode;
    TermColours colours;
  } modes[] = {{kTermSymbols, kColoursDirect}, {kTermSymbols, kColours256},
               {kTermSymbols, kColours16},     {kTermSixel, kColoursDirect},
               {kTermKitty, kColours256},      {kTermIterm2, kColours16}};
  const std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 1);
  for (const bool boxed : {true, false}) {
    for (const auto& mode : modes) {
      for (const TermSize& size : sizes) {
        for (const std::string& name : names) {
          SCOPED_TRACE(std::string(TermModeName(mode.mode)) + " " + std::to_string(size.cols) +
                       "x" + std::to_string(size.rows) + " name of " + std::to_string(name.size()) +
                       (boxed ? " boxed" : " in ASCII"));
          const FramePlace place = FitFrame(mode.mode, size);
          TermEncoder encoder;
          encoder.textShownAs = TextShownAs(boxed, boxed);
          SetTermLayout(&encoder, mode.mode, mode.colours, place);
          std::string out;
          EncodeTermFrame(&encoder, frame.data(), {{5, 461, FontCells("File: " + name), 15, 1}},
                          &out);
          ReleaseTermLayout(&encoder);
          EXPECT_EQ(WhatTheBytesWouldObey(out), "");
          // A frame drawn large enough shows its texts itself.
          if (!place.textReadable) {
            EXPECT_NE(out.find("PWNED"), std::string::npos);
            // Each control byte shows as the frame's own stand-in for it.
            if (boxed) {
              EXPECT_NE(out.find("\u25A1"), std::string::npos);
            }
          }
          if (!boxed && mode.mode != kTermSymbols) {
            EXPECT_EQ(out.find_first_of("\x80\x9b\xc2\xe2\xff"), std::string::npos);
          }
        }
      }
    }
  }
}

TEST(TermText, Utf8LocaleFromTheEnvironment) {
  const struct {
    const char *lcAll, *lcCtype, *lang;
    bool utf8;
  } table[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "C.utf8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {"", "", "en_GB.utf-8", true},
      {"C", nullptr, "en_US.UTF-8", false},
      {nullptr, "POSIX", "en_US.UTF-8", false},
      {nullptr, nullptr, "de_DE.ISO-8859-1", false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "en_US.UTF-16", false},
  };
  for (const auto& row : table) {
    EXPECT_EQ(Utf8Locale(row.lcAll, row.lcCtype, row.lang), row.utf8)
        << (row.lcAll ? row.lcAll : "-") << " " << (row.lcCtype ? row.lcCtype : "-") << " "
        << (row.lang ? row.lang : "-");
  }
}

}  // namespace
