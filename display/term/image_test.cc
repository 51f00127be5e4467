// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/term/term_encode.h"
#include "screen/framebuffer.h"
#include "screen/shrink.h"
#include "tests/drawn_page.h"
#include "tests/frame_png.h"
#include "tests/term_images.h"

namespace {

TEST(Image, KittyAndIterm2ShowThePixelsAtTheirSize) {
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int y = 9; y <= 17; ++y) frame[y * kScreenWidth + x] = 1;
    frame[40 * kScreenWidth + x] = 15;
    if (x % 2 == 0) frame[151 * kScreenWidth + x] = 14;
  }
  for (int y = 64; y < 300; ++y) frame[y * kScreenWidth + 103] = 2;
  frame[kScreenWidth * kScreenHeight - 1] = 12;
  const FramePlace places[] = {
      {18, 7, 64, 24, 640, 480, 10, 20, true, 100},
      {2, 1, 5, 2, 42, 31, 10, 20, false, 10},  // shrunk, odd width
  };
  for (const FramePlace& place : places) {
    std::vector<uint8_t> sized(static_cast<size_t>(place.width) * place.height);
    ResampleFrame(frame.data(), place.width, place.height, sized.data());
    for (bool kitty : {true, false}) {
      std::string out, error;
      if (kitty) {
        ImageScratch scratch;
        EncodeKitty(frame.data(), place, kViewKittyImageId, &scratch, &out);
      } else {
        ImageScratch scratch;
        EncodeIterm2(frame.data(), place, &scratch, &out);
      }
      const std::string name = (kitty ? "kitty " : "iterm2 ") + std::to_string(place.width);
      EXPECT_EQ(out.find("\x1b[" + std::to_string(place.top + 1) + ";" +
                         std::to_string(place.left + 1) + "H"),
                0u)
          << name;
      const std::string png = kitty ? KittyPng(out, &error) : Iterm2Png(out, place, &error);
      ASSERT_EQ(error, "") << name;
      const DecodedPng decoded = DecodePalettedPng(png);
      ASSERT_EQ(decoded.error, "") << name;
      EXPECT_EQ(decoded.width, place.width) << name;
      EXPECT_EQ(decoded.height, place.height) << name;
      EXPECT_EQ(decoded.pixels, sized) << name;
    }
  }
}

// Kitty lays the image above the cells' own backgrounds: the texts over a small
// frame come without one, on bars drawn into the image to their cells' height.
TEST(Image, KittyTextsSitOnBarsInTheImage) {
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  for (int y = 9; y <= 17; ++y)
    for (int x = 0; x < kScreenWidth; ++x) frame[y * kScreenWidth + x] = 1;
  const std::vector<FrameText> texts = {{12, 10, U"Pos", 15, 1}};
  const FramePlace place = FitFrame(kTermKitty, {80, 30, 480, 390});
  ASSERT_FALSE(place.textReadable);
  TermEncoder encoder;
  SetTermLayout(&encoder, kTermKitty, kColoursDirect, place);
  std::string out, error;
  EncodeTermFrame(&encoder, frame.data(), texts, &out);
  ReleaseTermLayout(&encoder);
  EXPECT_NE(out.find(",z=-1,"), std::string::npos);
  EXPECT_NE(out.find("\x1b[2;2H\x1b[0;38;2;255;255;255mPos\x1b[0m"), std::string::npos);
  const DecodedPng decoded = DecodePalettedPng(KittyPng(out, &error));
  ASSERT_EQ(error, "");
  ASSERT_EQ(decoded.error, "");
  const auto cellRowEnd = decoded.pixels.begin() + place.cellPixelHeight * decoded.width;
  EXPECT_TRUE(std::all_of(decoded.pixels.begin(), cellRowEnd, [](uint8_t p) { return p == 1; }));
}

// Kitty frames after page changes: the rows that changed, written over the
// image shown before in commands of one piece each (kitty 0.26 writes rows
// that come in pieces over an empty image), make each new frame, texts of
// other lengths and a moved marker included; the texts over a small frame go
// again only where they changed, and a frame with nothing new sends nothing.
TEST(Image, KittySendsTheChangedRowsOverTheImage) {
  const DrawnPage pages[] = {DrawTestPage(kNoisePage, 1), DrawTestPage(kNoisePage, 2),
                             DrawTestPage(kTonePage, 1500, 20)};
  for (const TermSize& size : {TermSize{110, 42, 660, 546}, TermSize{80, 30, 480, 390}}) {
    const FramePlace place = FitFrame(kTermKitty, size);
    const std::string name = std::to_string(size.cols);
    std::string error;
    std::vector<DecodedPng> wanted;
    for (const DrawnPage& page : pages) {
      TermEncoder encoder;
      SetTermLayout(&encoder, kTermKitty, kColoursDirect, place);
      std::string whole;
      EncodeTermFrame(&encoder, page.frame.data(), page.texts, &whole);
      ReleaseTermLayout(&encoder);
      wanted.push_back(DecodePalettedPng(KittyPng(whole, &error)));
    }
    TermEncoder encoder;
    SetTermLayout(&encoder, kTermKitty, kColoursDirect, place);
    std::string first;
    EncodeTermFrame(&encoder, pages[0].frame.data(), pages[0].texts, &first);
    DecodedPng shown = DecodePalettedPng(KittyPng(first, &error));
    ASSERT_EQ(shown.error + error, "") << name;
    for (size_t page = 1; page < std::size(pages); ++page) {
      const std::string at = name + " page " + std::to_string(page);
      std::string next, again;
      EncodeTermFrame(&encoder, pages[page].frame.data(), pages[page].texts, &next);
      EncodeTermFrame(&encoder, pages[page].frame.data(), pages[page].texts, &again);
      EXPECT_EQ(again, "") << at;
      // Each edit: its keys, then its one piece.
      const std::string start = "\x1b_Ga=f,r=1,f=100,q=2,i=31,x=0,y=";
      size_t edits = 0;
      for (size_t from = next.find(start); from != std::string::npos;
           from = next.find(start, from)) {
        ++edits;
        from += start.size();
        const size_t data = next.find(",m=0;", from);
        const size_t end = next.find("\x1b\\", from);
        ASSERT_LT(data, end) << at << " edit " << edits << " in more than one piece";
        const int y = std::stoi(next.substr(from, data - from));
        const DecodedPng rows =
            DecodePalettedPng(FromBase64(next.substr(data + 5, end - data - 5)));
        ASSERT_EQ(rows.error, "") << at;
        ASSERT_EQ(rows.width, place.width) << at;
        ASSERT_LE(y + rows.height, place.height) << at;
        std::copy(rows.pixels.begin(), rows.pixels.end(),
                  shown.pixels.begin() + static_cast<ptrdiff_t>(y) * place.width);
      }
      EXPECT_GT(edits, 1u) << at << ": the rows fit one piece";
      EXPECT_EQ(next.find("a=T"), std::string::npos) << at;
      EXPECT_EQ(shown.pixels, wanted[page].pixels) << at;
      // Below scale 1 only the status text is written again, not the file's.
      if (place.textReadable) continue;
      EXPECT_NE(next.find("Position"), std::string::npos) << at;
      EXPECT_EQ(next.find("File"), std::string::npos) << at;
    }
    ReleaseTermLayout(&encoder);
  }
}

}  // namespace
