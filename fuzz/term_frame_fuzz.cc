// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal encoders in every mode: the frame fitted to any terminal size,
// the layout set, and a frame with its texts encoded; in the block-symbol
// mode a second one, of which only what changed is sent.
//
// Input: mode (1 byte), colours (1), columns, rows, pixel width and height,
// largest image width and height (2 bytes each), text count (1) and for each
// text x, y (2 each), colour, background, length (1 each) and its bytes; then
// the frame's colour numbers, repeated to fill it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/term/term_colour.h"
#include "display/term/term_detect.h"
#include "display/term/term_encode.h"
#include "display/term/term_layout.h"
#include "fuzz/fuzz_input.h"
#include "screen/framebuffer.h"
#include "screen/shown_text.h"

namespace {

// Beyond a large real terminal a size only costs time and memory in
// proportion: 300 x 100 cells, 2,000 pixels (three whole scales).
constexpr int kMostCells = 300;
constexpr int kMostRows = 100;
constexpr int kMostPixels = 2000;
constexpr size_t kFrameBytes = static_cast<size_t>(kScreenWidth) * kScreenHeight;

std::vector<FrameText> TakeTexts(FuzzInput& input) {
  std::vector<FrameText> texts(input.Byte() % 4);
  for (FrameText& text : texts) {
    text.x = input.Le16() % kScreenWidth;
    text.y = input.Le16() % kScreenHeight;
    text.colour = input.Byte() % 16;
    text.background = input.Byte() % 16;
    std::vector<uint8_t> bytes = input.Bytes(input.Byte() % 100);
    text.text = FontCells(std::string(bytes.begin(), bytes.end()));
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  auto mode = static_cast<TermMode>(input.Byte() % 4);
  auto colours = static_cast<TermColours>(input.Byte() % 3);
  TermSize terminal;
  terminal.cols = input.Le16() % (kMostCells + 1);
  terminal.rows = input.Le16() % (kMostRows + 1);
  terminal.pixelWidth = input.Le16() % (kMostPixels + 1);
  terminal.pixelHeight = input.Le16() % (kMostPixels + 1);
  int maxWidth = input.Le16() % (kMostPixels + 1);
  int maxHeight = input.Le16() % (kMostPixels + 1);
  std::vector<FrameText> texts = TakeTexts(input);
  std::vector<uint8_t> colourBytes = input.Rest();
  if (colourBytes.empty()) colourBytes.push_back(0);
  std::vector<uint8_t> frame(kFrameBytes);
  for (size_t i = 0; i < kFrameBytes; ++i) frame[i] = colourBytes[i % colourBytes.size()] % 16;

  FramePlace place = FitFrame(mode, terminal, maxWidth, maxHeight);
  int cols = std::max(terminal.cols, 1);
  int rows = std::max(terminal.rows, 1);
  Require(place.cols >= 1 && place.rows >= 1 && place.width >= 1 && place.height >= 1,
          "the frame takes some room");
  Require(place.left >= 0 && place.top >= 0 && place.left + place.cols <= cols &&
              place.top + place.rows <= rows,
          "the frame lies inside the terminal");
  TermEncoder encoder;
  SetTermLayout(&encoder, mode, colours, place);

  std::string out;
  EncodeTermFrame(&encoder, frame.data(), texts, &out);
  Require(!out.empty(), "the first frame is sent");
  // Every mode sends only what changed since the last frame: the frame moved
  // by seven rows, then the same frame again, which sends nothing.
  std::rotate(frame.begin(), frame.begin() + kScreenWidth * 7, frame.end());
  EncodeTermFrame(&encoder, frame.data(), texts, &out);
  out.clear();
  EncodeTermFrame(&encoder, frame.data(), texts, &out);
  Require(out.empty(), "an unchanged frame sends nothing");
  ReleaseTermLayout(&encoder);
  return 0;
}
