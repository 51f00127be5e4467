// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The viewer's navigation and page renderer at any data start, length,
// position and level, on a file holding the input's tail and a headless
// display.
//
// Input: data start (4 bytes), data length (4), position (4), level (1), key
// count (1), then two bytes a key (extended when the first is odd, the code),
// then the file's bytes.

#include <cerrno>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "os/file.h"
#include "os/run_error.h"
#include "screen/framebuffer.h"
#include "tests/headless_display.h"
#include "tests/test_support.h"
#include "viewer/graphics_mode.h"
#include "viewer/page_render.h"
#include "viewer/viewer_nav.h"
#include "wav/wav_inspect.h"

namespace {

constexpr int8_t kTopLevel = 125;
constexpr int8_t kBottomLevel = 20;

// Entered once and left on: entering the mode for every input would cost more
// than the pages drawn.
void EnterGraphicsOnce() {
  static bool entered = false;
  if (entered) return;
  UseHeadlessDisplay({});
  CapturedRun run = RunCaptured(StartGraphics);
  Require(!run.exited, "the headless display opens");
  entered = true;
}

void RequireStepKeepsRules(const ViewerState& before, const ViewerState& after,
                           int32_t dataLength) {
  if (before.pagePosition >= 0) Require(after.pagePosition >= 0, "no step goes below the start");
  // Home, and a step back from before the start, land on 0 whatever the length.
  if (after.pagePosition > before.pagePosition && after.pagePosition != 0) {
    Require(after.pagePosition < dataLength, "a forward step stays before the end");
  }
  int levelStep = after.samplingLevel - before.samplingLevel;
  Require(levelStep >= -1 && levelStep <= 1, "the level moves by one at most");
  if (levelStep > 0) Require(after.samplingLevel <= kTopLevel, "the level rises to 125 at most");
  if (levelStep < 0) Require(after.samplingLevel >= kBottomLevel, "the level falls to 20 at least");
}

void RequirePageDrawn(const ViewerState& state) {
  CapturedRun run = RunCaptured([&] { DrawPage(state.pagePosition, state.samplingLevel); });
  if (run.exited) {
    // Only a position before the start of the file can fail: its seek.
    Require(int64_t{gDataRegion.dataStart} + state.pagePosition < 0 &&
                run.status == RunErrorNumber(EINVAL),
            "a page draws unless it lies before the file's start");
  }
}

void RequireColourNumbers() {
  const uint8_t* screen = ScreenPixels();
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    Require(screen[i] < 16, "the screen holds colour numbers 0 to 15");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterGraphicsOnce();
  FuzzInput input(data, size);
  gDataRegion.dataStart = static_cast<int32_t>(input.Le32());
  gDataRegion.dataLength = static_cast<int32_t>(input.Le32());
  ViewerState state;
  state.pagePosition = static_cast<int32_t>(input.Le32());
  state.samplingLevel = static_cast<int8_t>(input.Byte());
  std::vector<uint8_t> keys = input.Bytes(2 * size_t{input.Byte()});
  std::string path = FileWithBytes(input.Rest());
  Require(OpenDataFile(path.c_str()), "the memory file opens");

  RequirePageDrawn(state);
  for (size_t i = 0; i + 1 < keys.size(); i += 2) {
    ViewerState next = StepViewer(state, gDataRegion.dataLength, keys[i + 1], keys[i] % 2 == 1);
    RequireStepKeepsRules(state, next, gDataRegion.dataLength);
    state = next;
  }
  // A page draw costs far more than a step: the first and the last page are
  // drawn, and every step between is checked.
  RequirePageDrawn(state);
  RequireColourNumbers();
  CloseDataFile({0x00FF, 0x0001});
  return 0;
}
