// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/shown_text.h"

#include <cstdint>

namespace {

constexpr std::string_view kBox = "\u25A1";

bool PrintableAscii(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F;
}

// The length of the well-formed UTF-8 character at the start of the bytes, 0
// when there is none (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a cut-off sequence).
size_t Utf8Length(std::string_view bytes) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = at(0);
  size_t length = 0;
  uint8_t low = 0x80;  // the range the second byte must lie in
  uint8_t high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

// C1 controls (U+0080-U+009F) are two bytes, C2 80 to C2 9F: terminals that
// take UTF-8 obey them like their 8-bit forms (U+009B is CSI).
bool Control(std::string_view character) {
  const auto lead = static_cast<uint8_t>(character[0]);
  if (character.size() == 1) return !PrintableAscii(lead);
  return lead == 0xC2 && static_cast<uint8_t>(character[1]) < 0xA0;
}

}  // namespace

std::string ShownText(std::string_view raw, ShownAs as) {
  std::string shown;
  shown.reserve(raw.size());
  if (as != ShownAs::kUtf8) {
    const std::string_view box = as == ShownAs::kCellsBoxed ? kBox : "?";
    for (const char byte : raw) {
      if (PrintableAscii(static_cast<uint8_t>(byte))) {
        shown.push_back(byte);
      } else {
        shown.append(box);
      }
    }
    return shown;
  }
  while (!raw.empty()) {
    const size_t length = Utf8Length(raw);
    // A malformed sequence costs one box per byte, so that it cannot swallow
    // the well-formed text after it.
    const std::string_view character = raw.substr(0, length == 0 ? 1 : length);
    if (length == 0 || Control(character)) {
      shown.append(kBox);
    } else {
      shown.append(character);
    }
    raw.remove_prefix(character.size());
  }
  return shown;
}
