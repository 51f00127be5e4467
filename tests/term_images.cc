// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tests/term_images.h"

#include <cstdint>

namespace {

// Parses terminal image output strictly, accepting only the byte forms spelled out here and
// reporting the first departure as text. Sixel bytes are walked once with a single index and
// become a grid of colour registers, while the two PNG readers cut out a base64 payload and hand
// it to FromBase64. A departure lands in the sixel image's own error field or in the caller's
// error string, which a successful read leaves untouched.
std::string Failed(std::string* error, const std::string& why) {
  *error = why;
  return "";
}

}  // namespace

SixelImage ReadSixel(const std::string& bytes) {
  SixelImage image;
  size_t at = 0;
  auto number = [&bytes, &at]() {
    int value = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
      value = value * 10 + (bytes[at++] - '0');
    }
    return value;
  };
  auto fail = [&image, &at](const std::string& why) {
    image.error = why + " at byte " + std::to_string(at);
    return image;
  };
  if (bytes.compare(0, 2, "\x1b[") != 0) return fail("no cursor move");
  at = 2;
  // The cursor move counts cells from 1 and the image from 0: a move to 5;9 gives row 4, column 8.
  image.row = number() - 1;
  if (bytes[at++] != ';') return fail("cursor");
  image.col = number() - 1;
  if (bytes.compare(at, 9, "H\x1bP0;1;0q") != 0) return fail("no sixel start");
  at += 9;
  if (bytes.compare(at, 5, "\"1;1;") != 0) return fail("no raster attributes");
  at += 5;
  image.width = number();
  if (bytes[at++] != ';') return fail("raster attributes");
  image.height = number();
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, -1);
  int x = 0, top = 0, colour = 0;
  bool bandSelected = false;
  while (at < bytes.size()) {
    const char c = bytes[at++];
    if (c == '#') {
      colour = number();
      if (colour > 255) return fail("register");
      const bool definition = at < bytes.size() && bytes[at] == ';';
      // A register number with no colour behind it is a selection, and the first one in each band
      // is recorded. A definition such as #3;2;100;0;0 fills register 3 and leaves the record
      // alone.
      if (!definition && !bandSelected) image.bandFirstColours.push_back(colour);
      bandSelected |= !definition;
      if (definition) {
        ++at;
        if (number() != 2) return fail("not an RGB colour");
        for (int& component : image.registers[colour]) {
          if (bytes[at++] != ';') return fail("colour");
          component = number();
        }
        image.defined[colour] = true;
      }
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      // A repeat such as !12~ draws its sixel twelve times; a bare sixel character counts once.
      const int count = c == '!' ? number() : 1;
      const char sixel = c == '!' ? bytes[at++] : c;
      if (sixel < '?' || sixel > '~') return fail("repeat");
      for (int k = 0; k < count; ++k, ++x) {
        // The character less '?' holds six pixels with the lowest bit on top: '@' is 1 and paints
        // the band's top row, '~' is 63 and paints all six. Clear bits leave earlier colours
        // standing, so a band can be overprinted after '$'.
        for (int bit = 0; bit < 6; ++bit) {
          if (!((sixel - '?') & (1 << bit))) continue;
          // Only painted pixels are held to the image's edges, so the last band may reach below a
          // height that is no multiple of 6 as long as those bits are clear.
          if (x >= image.width || top + bit >= image.height) return fail("past the image");
          image.pixels[static_cast<size_t>(top + bit) * image.width + x] = colour;
        }
      }
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      top += 6;
      bandSelected = false;
    } else if (c == '\x1b' && at == bytes.size() - 1 && bytes[at] == '\\') {
      return image;
    } else {
      return fail(std::string("byte ") + c);
    }
  }
  return fail("no string end");
}

std::string FromBase64(const std::string& text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t value = kAlphabet.find(c);
    if (value == std::string::npos) return "bad base64";
    bits = bits << 6 | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      // The bits above the count are already spent, and the cast drops them. For "QU", 16 and 20
      // make 1044, and shifting out the 4 bits left over gives 65, the letter A.
      bytes.push_back(static_cast<char>(bits >> count));
    }
  }
  return bytes;
}

std::string KittyPng(const std::string& out, std::string* error) {
  const std::string start = "\x1b_Ga=d,d=I,i=31,q=2\x1b\\";
  size_t at = out.find(start);
  if (at == std::string::npos) return Failed(error, "no delete");
  at += start.size();
  std::string payload;
  for (bool more = true; more;) {
    if (out.compare(at, 3, "\x1b_G") != 0) return Failed(error, "no piece");
    const size_t data = out.find(';', at);
    const size_t end = out.find("\x1b\\", at);
    if (data == std::string::npos || end == std::string::npos) return Failed(error, "cut piece");
    const std::string keys = out.substr(at + 3, data - at - 3);
    // An empty payload marks the first piece, the one that has to name the action and the format.
    if (payload.empty() && keys.find("a=T,f=100,") != 0)
      return Failed(error, "first piece " + keys);
    if (end - data - 1 > 4096) return Failed(error, "piece too long");
    // A piece with m=1 announces another; the loop ends at the first piece without it.
    more = keys.find("m=1") != std::string::npos;
    payload += out.substr(data + 1, end - data - 1);
    at = end + 2;
  }
  return FromBase64(payload);
}

std::string Iterm2Png(const std::string& out, const FramePlace& place, std::string* error) {
  const std::string start = "\x1b]1337;File=inline=1;size=";
  const size_t at = out.find(start);
  const size_t colon = out.find(':', at);
  const size_t bell = out.find('\a', at);
  if (at == std::string::npos || colon == std::string::npos || bell == std::string::npos) {
    return Failed(error, "no image");
  }
  std::string png = FromBase64(out.substr(colon + 1, bell - colon - 1));
  // The stated size is that of the decoded file, so the payload has to be decoded before the keys
  // can be compared.
  const std::string keys = std::to_string(png.size()) + ";width=" + std::to_string(place.width) +
                           "px;height=" + std::to_string(place.height) + "px";
  if (out.substr(at + start.size(), colon - at - start.size()) != keys)
    return Failed(error, "keys");
  return png;
}
