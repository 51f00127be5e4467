// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "viewer/viewer_nav.h"

#include "display/display.h"
#include "os/file.h"
#include "os/pc_keys.h"
#include "viewer/graphics_mode.h"
#include "viewer/page_render.h"
#include "wav/wav_inspect.h"

ViewerState gViewerState;

namespace {

constexpr CodeLocation kCloseFile = {0x0002, 0x0030};

constexpr int64_t kPageStep = kPageSamples;
constexpr int64_t kLongStep = 10 * kPageSamples;
constexpr int8_t kTopLevel = 125;
constexpr int8_t kBottomLevel = 20;
constexpr int8_t kStartLevel = 90;

// Positions are compared in 64 bits: near the top of the 32-bit range a step
// forward, or End on a negative length, must not wrap into a valid-looking
// position.
int32_t StepBack(int32_t position, int64_t step) {
  return position > step ? static_cast<int32_t>(position - step) : 0;
}

int32_t StepForward(int32_t position, int64_t step, int32_t dataLength) {
  return position + step < dataLength ? static_cast<int32_t>(position + step) : position;
}

}  // namespace

ViewerState StepViewer(ViewerState state, int32_t dataLength, uint8_t lastKey, bool extended) {
  if (extended) {
    switch (lastKey) {
      case kHomeScan:
        state.pagePosition = 0;
        break;
      case kEndScan: {
        int64_t lastPage = int64_t{dataLength} - kPageStep;
        state.pagePosition = lastPage >= 0 ? static_cast<int32_t>(lastPage) : 0;
        break;
      }
      case kLeftScan:
        state.pagePosition = StepBack(state.pagePosition, kPageStep);
        break;
      case kRightScan:
        state.pagePosition = StepForward(state.pagePosition, kPageStep, dataLength);
        break;
      case kUpScan:
        if (state.samplingLevel < kTopLevel) ++state.samplingLevel;
        break;
      case kDownScan:
        if (state.samplingLevel > kBottomLevel) --state.samplingLevel;
        break;
      default:  // any other extended key leaves the view as it is
        break;
    }
  }
  // Tested on the last code whether or not it was extended, so an extended
  // key whose scan code is 45 or 43 pages like "-" or "+".
  if (lastKey == kMinusKey) state.pagePosition = StepBack(state.pagePosition, kLongStep);
  if (lastKey == kPlusKey)
    state.pagePosition = StepForward(state.pagePosition, kLongStep, dataLength);
  return state;
}

void RunViewer() {
  StartGraphics();
  DrawInfoBar(gFilePath, gSampleRate);
  gViewerState = {0, kStartLevel};
  DrawPage(gViewerState.pagePosition, gViewerState.samplingLevel);
  uint8_t lastKey;
  do {
    lastKey = static_cast<uint8_t>(ReadKey());
    bool extended = lastKey == 0;
    if (extended) lastKey = static_cast<uint8_t>(ReadKey());
    gViewerState = StepViewer(gViewerState, gDataRegion.dataLength, lastKey, extended);
    // Every key redraws, and so does Esc: the last page is drawn once more.
    DrawPage(gViewerState.pagePosition, gViewerState.samplingLevel);
  } while (lastKey != kEscKey);
  CloseDataFile(kCloseFile);
  StopGraphics();
}
