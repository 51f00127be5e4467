// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// A sweep over damaged files: each must end in a report or in a viewer run,
// never in a crash or an undefined operation (the sanitizer build watches for
// those). Only the way each run ends is looked at.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "os/file.h"
#include "os/pc_keys.h"
#include "tests/headless_display.h"
#include "tests/test_support.h"
#include "viewer/viewer_nav.h"
#include "wav/wav_inspect.h"

namespace {

std::vector<uint8_t> Ramp(size_t count) {
  std::vector<uint8_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint8_t>(i * 7);
  return samples;
}

TEST(MangledFiles, EndInAReportOrAViewWithoutFault) {
  const std::vector<uint8_t> good = CanonicalWav(Ramp(3000));
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = good;
    // Mostly the header and the data chunk's size, where a damaged value
    // changes what the program does; sometimes anywhere, sometimes cut short.
    for (int flips = 1 + static_cast<int>(random() % 6); flips > 0; --flips) {
      size_t range = random() % 4 == 0 ? bytes.size() : 48;
      bytes[random() % range] = static_cast<uint8_t>(random());
    }
    if (random() % 5 == 0) bytes.resize(random() % bytes.size());
    SCOPED_TRACE(round);

    std::string path = WriteTempFile(bytes);
    ErrorCount = 0;
    CapturedRun inspection = RunCaptured([&] { InspectWavFile(path); });
    if (inspection.exited) {
      EXPECT_EQ(inspection.status, 0) << inspection.text;
    } else {
      UseHeadlessDisplay({ExtendedKey(kEndScan), ExtendedKey(kRightScan), CodeKey(kPlusKey),
                          CodeKey(kMinusKey), ExtendedKey(kLeftScan), ExtendedKey(kEndScan),
                          CodeKey(kPlusKey), ExtendedKey(kHomeScan)});
      CapturedRun view = RunCaptured([] { RunViewer(); });
      EXPECT_FALSE(view.exited) << view.text;
      EXPECT_GE(gViewerState.pagePosition, 0);
    }
    if (DataFileOpen()) CloseDataFile({0x00FF, 0x0001});
  }
}

}  // namespace
