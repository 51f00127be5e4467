// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/shown_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "screen/font8x8.h"

namespace {

constexpr std::string_view kBox = "\u25A1";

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

// The character at the start of the bytes, which are not empty, and the
// bytes it takes: a malformed sequence is one byte, with no character.
struct Decoded {
  std::string_view bytes;
  bool wellFormed;
};

Decoded DecodeFirst(std::string_view raw) {
  const size_t length = Utf8Length(raw);
  // A malformed sequence costs one cell per byte, so that it cannot swallow
  // the well-formed text after it.
  return {raw.substr(0, length == 0 ? 1 : length), length != 0};
}

// The code point of a well-formed UTF-8 character.
char32_t CodePoint(std::string_view character) {
  const auto byte = [character](size_t i) {
    return static_cast<char32_t>(static_cast<uint8_t>(character[i]));
  };
  const size_t length = character.size();
  // A lead byte of a longer sequence gives the bits below its length marker.
  char32_t point = length == 1 ? byte(0) : byte(0) & (0x7FU >> length);
  for (size_t i = 1; i < length; ++i) {
    point = point << 6 | (byte(i) & 0x3FU);
  }
  return point;
}

// A cell of FontCells past ASCII, all of which lie below U+10000.
void AppendUtf8(char32_t point, std::string* out) {
  if (point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | point >> 6));
  } else {
    out->push_back(static_cast<char>(0xE0 | point >> 12));
    out->push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
  }
  out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
}

struct Range {
  char32_t first, last;
};

// The format characters (general category Cf, Unicode 15.1) and the line and
// paragraph separators. Each is invisible or acts on the text around it (the
// bidi controls reorder it, a right-to-left override shows "abc" U+202E
// "gnp.wav" as "abcvaw.png"), so a name shown with one would not read as the
// name it is.
constexpr Range kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// C0 and C1 controls and DEL: terminals that take UTF-8 obey the C1 controls
// (U+009B is CSI) like their 8-bit forms. Noncharacters are never text.
bool ShownAsBox(char32_t point) {
  if (point < 0x20 || (point >= 0x7F && point < 0xA0)) return true;
  if ((point >= 0xFDD0 && point <= 0xFDEF) || (point & 0xFFFE) == 0xFFFE) return true;
  return std::any_of(
      std::begin(kFormatCharacters), std::end(kFormatCharacters),
      [point](const Range& range) { return point >= range.first && point <= range.last; });
}

}  // namespace

std::string ShownText(std::string_view raw, ShownAs as) {
  if (as != ShownAs::kUtf8) return CellsText(FontCells(raw), as);
  std::string shown;
  shown.reserve(raw.size());
  while (!raw.empty()) {
    const Decoded character = DecodeFirst(raw);
    if (!character.wellFormed || ShownAsBox(CodePoint(character.bytes))) {
      shown.append(kBox);
    } else {
      shown.append(character.bytes);
    }
    raw.remove_prefix(character.bytes.size());
  }
  return shown;
}

std::u32string FontCells(std::string_view raw) {
  std::u32string cells;
  cells.reserve(raw.size());
  while (!raw.empty()) {
    const Decoded character = DecodeFirst(raw);
    // The font has no glyph for a control or a format character, so those
    // stay boxes here as well.
    const char32_t point = character.wellFormed ? CodePoint(character.bytes) : kBoxCell;
    cells.push_back(FontHasGlyph(point) ? point : kBoxCell);
    raw.remove_prefix(character.bytes.size());
  }
  return cells;
}

std::string CellsText(std::u32string_view cells, ShownAs as) {
  std::string shown;
  shown.reserve(cells.size());
  for (const char32_t cell : cells) {
    if (cell < 0x80) {
      shown.push_back(static_cast<char>(cell));
    } else if (as == ShownAs::kCellsAscii || (cell == kBoxCell && as != ShownAs::kCellsBoxed)) {
      shown.push_back('?');
    } else {
      AppendUtf8(cell, &shown);
    }
  }
  return shown;
}
