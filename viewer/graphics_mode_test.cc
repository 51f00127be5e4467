// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "viewer/graphics_mode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include "display/display.h"
#include "graph/graph.h"
#include "os/test_seam.h"
#include "screen/framebuffer.h"
#include "tests/headless_display.h"
#include "tests/test_support.h"

namespace {

// Longer than any driver signature, so comparing it never reads past its end.
constexpr unsigned char kNotADriver[] = "MZ: the image of some other program, not a display driver";

// The driver's file name shows in the -4 text only once the mode has been
// entered in this process, so the check runs in a fresh one. Its console goes
// to stderr there, where the death test reads it.
TEST(StartGraphicsDeathTest, RejectedDriverImageEndsWithRegistrationLine) {
  if (!TestBinaryRunsAnew()) GTEST_SKIP() << "this test binary cannot start itself anew here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UseHeadlessDisplay({});
  gDriverImage = kNotADriver;
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        StartGraphics();
      },
      testing::ExitedWithCode(1),
      "^Error registering driver: Invalid device driver file \\(\\)\n$");
  gDriverImage = EgaVgaDriver;
}

TEST(StartGraphicsTest, FailureToEnterTheModePrintsOneLineAndLeavesTextMode) {
  struct FailureCase {
    const char* name;
    std::function<void()> arrange;
    std::string line;
  };
  const FailureCase cases[] = {
      {"no work buffer",
       [] {
         UseHeadlessDisplay({});
         FailNextGraphAllocationForTest();
       },
       "Graphic driver error:Not enough memory to load driver\n"},
      {"no display", [] { UseHeadlessDisplay({}, /*refuseOpen=*/true); },
       "Graphic driver error:Graphics error (-2)\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    CapturedRun run = RunCaptured(StartGraphics);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.text, c.line);
    EXPECT_FALSE(DisplayOpen());
    EXPECT_EQ(HeadlessLog().opens, HeadlessLog().closes);
    EXPECT_EQ(ScreenPixels(), nullptr);
  }
}

TEST(StartGraphicsTest, EntersABlankScreenAndStopGraphicsLeavesIt) {
  UseHeadlessDisplay({});
  CapturedRun run = RunCaptured([] {
    StartGraphics();
    ASSERT_TRUE(DisplayOpen());
    ASSERT_NE(ScreenPixels(), nullptr);
    EXPECT_TRUE(std::all_of(ScreenPixels(), ScreenPixels() + kScreenWidth * kScreenHeight,
                            [](uint8_t colour) { return colour == 0; }));
    StopGraphics();
  });
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.text, "");
  EXPECT_FALSE(DisplayOpen());
  EXPECT_EQ(HeadlessLog().closes, 1);
  EXPECT_EQ(ScreenPixels(), nullptr);
}

}  // namespace
