// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "graph/graph.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "display/display.h"
#include "os/test_seam.h"
#include "screen/framebuffer.h"
#include "tests/frame_png.h"
#include "tests/headless_display.h"
#include "tests/test_support.h"

namespace {

const unsigned char kForeignImage[] = "some other image, not a driver";

// Needs the mode to be on: outside it ScreenPixels() is null, as the tests below check. Each match
// adds 1, so a screen of one colour gives 640 * 480 = 307,200.
int CountPixels(uint8_t colour) {
  int count = 0;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) count += ScreenPixels()[i] == colour;
  return count;
}

class GraphTest : public testing::Test {
 protected:
  void SetUp() override {
    UseHeadlessDisplay({});
    // Drops a code an earlier test left unread, so the first read in a test sees only its own
    // errors.
    GraphResult();
  }
  void TearDown() override {
    // Must come before CloseGraph, which frees the pixels the frame is saved from.
    SaveFrameOfFailedTest(ScreenPixels());
    CloseGraph();
  }

  // Registers the built-in driver and enters the mode; the result code.
  static int EnterMode() {
    // InitGraph accepts only a registered driver; without this call the result would be
    // grFileNotFound.
    RegisterBGIdriver(EgaVgaDriver);
    int driver = VGA, mode = VGAHi;
    InitGraph(&driver, &mode, " ");
    return GraphResult();
  }
};

TEST_F(GraphTest, RegistersOnlyTheBuiltInDriver) {
  EXPECT_EQ(RegisterBGIdriver(kForeignImage), grInvalidDriver);
  EXPECT_EQ(RegisterBGIdriver(nullptr), grInvalidDriver);
  // Both rejections returned the code directly, which does not reset it; two failures still leave
  // just one code to read.
  EXPECT_EQ(GraphResult(), grInvalidDriver);
  EXPECT_EQ(GraphResult(), grOk) << "reading the code resets it";
  EXPECT_EQ(RegisterBGIdriver(EgaVgaDriver), 0);
  EXPECT_EQ(GraphResult(), grOk);
}

// Run in a fresh process, where the mode has never been entered: only there
// is the driver file name still empty.
TEST(GraphDeathTest, RejectedDriverBeforeTheModeNamesNoFile) {
  if (!TestBinaryRunsAnew()) GTEST_SKIP() << "this test binary cannot start itself anew here";
  // The threadsafe style starts the binary again for the child instead of only forking, so a mode
  // entered by an earlier test here cannot have set the file name.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RegisterBGIdriver(kForeignImage);
        std::fprintf(stderr, "[%s]", GraphErrorMsg(GraphResult()).c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "\\[Invalid device driver file \\(\\)\\]");
}

TEST_F(GraphTest, ErrorTexts) {
  EXPECT_EQ(GraphErrorMsg(grOk), "No error");
  EXPECT_EQ(GraphErrorMsg(grNoLoadMem), "Not enough memory to load driver");
  EXPECT_EQ(GraphErrorMsg(grNotDetected), "Graphics error (-2)");
  EXPECT_EQ(GraphErrorMsg(grError), "Graphics error (-11)");
  EXPECT_EQ(GraphErrorMsg(7), "Graphics error (7)");
  // Entering the mode sets the file name that the driver message puts in its brackets.
  ASSERT_EQ(EnterMode(), grOk);
  EXPECT_EQ(GraphErrorMsg(grInvalidDriver), "Invalid device driver file (EGAVGA.BGI)");
}

TEST_F(GraphTest, NoWorkBufferLeavesTheDisplayClosed) {
  FailNextGraphAllocationForTest();
  EXPECT_EQ(EnterMode(), grNoLoadMem);
  EXPECT_EQ(ScreenPixels(), nullptr);
  // The work buffer is allocated before a display is tried, so this failure has no display to
  // close.
  EXPECT_EQ(HeadlessLog().opens, 0);
  EXPECT_EQ(EnterMode(), grOk) << "only the next allocation fails";
}

TEST_F(GraphTest, NoDisplayGivesNotDetectedAndFreesTheScreen) {
  UseHeadlessDisplay({}, /*refuseOpen=*/true);
  EXPECT_EQ(EnterMode(), grNotDetected);
  EXPECT_EQ(ScreenPixels(), nullptr);
  EXPECT_FALSE(DisplayOpen());
}

TEST_F(GraphTest, OnlyVgaHiExists) {
  // Registering first leaves the mode number as the only reason for InitGraph to refuse.
  RegisterBGIdriver(EgaVgaDriver);
  int driver = VGA, mode = 1;
  InitGraph(&driver, &mode, " ");
  EXPECT_EQ(GraphResult(), grInvalidMode);
  EXPECT_EQ(ScreenPixels(), nullptr);
}

TEST_F(GraphTest, EnteringTheModeLeavesTheDefaultState) {
  // Dirty every piece of state in an earlier session of the mode.
  ASSERT_EQ(EnterMode(), grOk);
  SetColor(4);
  SetLineStyle(DottedLn, 0, 1);
  SetFillStyle(SolidFill, 2);
  // The refused call must not take over colour 5: the bar below still fills all 307,200 pixels
  // with colour 2.
  SetFillStyle(0, 5);
  EXPECT_EQ(GraphResult(), grError) << "only solid fill exists";
  Bar(0, 0, 639, 479);
  EXPECT_EQ(CountPixels(2), kScreenWidth * kScreenHeight);
  OutTextXY(0, 0, "old");
  CloseGraph();
  EXPECT_EQ(HeadlessLog().closes, 1);

  ASSERT_EQ(EnterMode(), grOk);
  EXPECT_TRUE(DisplayOpen());
  EXPECT_EQ(CountPixels(0), kScreenWidth * kScreenHeight);
  EXPECT_EQ(ScreenTextRunCount(), 0u);
  // A dotted style left from the first session would set only 320 of these pixels.
  Line(0, 100, 639, 100);
  EXPECT_EQ(CountPixels(15), 640) << "solid lines in colour 15";
  // Both corners count, so the bar is 10 by 2 pixels and the total becomes 640 + 20 = 660.
  Bar(0, 200, 9, 201);
  EXPECT_EQ(CountPixels(15), 660) << "solid fill in colour 15";
  // Text is drawn in colour 15 too, so it comes after the pixel counts.
  OutTextXY(40, 300, "H");
  ASSERT_EQ(ScreenTextRunCount(), 1u);
  EXPECT_EQ(ScreenTextRunAt(0).colour, 15);
}

TEST_F(GraphTest, LineStylesGiveTheirPatterns) {
  ASSERT_EQ(EnterMode(), grOk);
  SetColor(14);
  SetLineStyle(DottedLn, 0, 1);
  Line(0, 10, 639, 10);
  EXPECT_EQ(CountPixels(14), 320);
  EXPECT_EQ(ScreenPixels()[10 * kScreenWidth + 2], 14);
  EXPECT_EQ(ScreenPixels()[10 * kScreenWidth + 1], 0);

  SetColor(2);
  // Were the pattern used, 0xCCCC with 8 of 16 bits set would give 320 pixels.
  SetLineStyle(SolidLn, 0xCCCC, 3);  // the pattern only counts for user styles
  Line(0, 20, 639, 20);
  EXPECT_EQ(CountPixels(2), 640) << "one pixel wide whatever the thickness";

  SetColor(4);
  // The low 16 bits are 0x0001, one pixel in 16, so 640 / 16 = 40.
  SetLineStyle(UserBitLn, 0x10001, 1);  // only the low 16 bits are a pattern
  Line(0, 30, 639, 30);
  EXPECT_EQ(CountPixels(4), 40);

  SetLineStyle(7, 0, 1);
  EXPECT_EQ(GraphResult(), grError);
  // The colour is still 4, so the kept pattern adds 40 to the 40 of the line before.
  Line(0, 40, 639, 40);
  EXPECT_EQ(CountPixels(4), 80) << "a bad style keeps the one before";
}

TEST_F(GraphTest, DrawingOutsideTheModeDoesNothing) {
  // The fixture does not enter the mode by itself, so these calls find no screen.
  SetColor(15);
  Line(0, 0, 639, 479);
  Bar(0, 0, 639, 479);
  OutTextXY(0, 0, "x");
  EXPECT_EQ(ScreenPixels(), nullptr);
  EXPECT_EQ(ScreenTextRunCount(), 0u);
  CloseGraph();  // leaving a mode that is not on is harmless
  EXPECT_EQ(GraphResult(), grOk);
}

}  // namespace
