// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_readout.h"

#include <algorithm>

#include "display/term/term_pace.h"
#include "display/term/term_text.h"

namespace {

FramePlace gPlace = {};
int gRow = -1;
bool gPointerSeen = false;
PointerCell gPointer = {};
// What the row shows: empty on a cleared screen.
std::string gShown;
long gWrittenMs = -1;

// What the row should show: nothing while the pointer is off the frame.
std::string WantedText(const DisplayFrame& frame) {
  if (gRow < 0 || !gPointerSeen || frame.page == nullptr) return {};
  const int column = FrameColumnAt(gPlace, gPointer);
  if (column < 0) return {};
  std::string text = SampleReadout(*frame.page, column);
  // Short of the last column: a character written there would leave the
  // cursor waiting to wrap on the screen's last row.
  const int room = std::max(gPlace.screenCols - gPlace.left - 1, 0);
  if (text.size() > static_cast<size_t>(room)) text.resize(static_cast<size_t>(room));
  return text;
}

}  // namespace

void SetReadoutPlace(const FramePlace& place, int screenRows) {
  gPlace = place;
  gRow = ReadoutRow(place, screenRows);
  gShown.clear();
}

void NotePointer(PointerCell cell) {
  gPointer = cell;
  gPointerSeen = true;
}

long ReadoutDueMs(const DisplayFrame& frame) {
  if (WantedText(frame) == gShown) return -1;
  return gWrittenMs < 0 ? 0 : gWrittenMs + kRefreshMs;
}

void AppendReadout(const DisplayFrame& frame, long nowMs, std::string* out) {
  std::string text = WantedText(frame);
  gWrittenMs = nowMs;
  if (text == gShown || gRow < 0) return;
  AppendCursorTo(out, gPlace.left, gRow);
  out->append("\x1b[0m\x1b[K");
  out->append(text);
  gShown = std::move(text);
}
