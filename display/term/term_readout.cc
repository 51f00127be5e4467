// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_readout.h"

#include <algorithm>

#include "display/term/term_pace.h"
#include "display/term/term_text.h"

namespace {

// What the row should show: nothing while the pointer is off the frame.
std::string WantedText(const TermReadout& readout, const FramePlace& place,
                       const DisplayFrame& frame) {
  if (readout.row < 0 || !readout.pointerSeen || frame.page == nullptr) return {};
  const int column = FrameColumnAt(place, readout.pointer);
  if (column < 0) return {};
  std::string text = SampleReadout(*frame.page, column);
  // Short of the last column: a character written there would leave the
  // cursor waiting to wrap on the screen's last row.
  const int room = std::max(place.screenCols - place.left - 1, 0);
  if (text.size() > static_cast<size_t>(room)) text.resize(static_cast<size_t>(room));
  return text;
}

}  // namespace

void SetReadoutPlace(TermReadout* readout, const FramePlace& place, int screenRows) {
  readout->row = ReadoutRow(place, screenRows);
  readout->shown.clear();
}

void NotePointer(TermReadout* readout, PointerCell cell) {
  readout->pointer = cell;
  readout->pointerSeen = true;
}

long ReadoutDueMs(const TermReadout& readout, const FramePlace& place, const DisplayFrame& frame) {
  if (WantedText(readout, place, frame) == readout.shown) return -1;
  return readout.writtenMs < 0 ? 0 : readout.writtenMs + kRefreshMs;
}

void AppendReadout(TermReadout* readout, const FramePlace& place, const DisplayFrame& frame,
                   long nowMs, std::string* out) {
  std::string text = WantedText(*readout, place, frame);
  readout->writtenMs = nowMs;
  if (text == readout->shown || readout->row < 0) return;
  AppendCursorTo(out, place.left, readout->row);
  out->append("\x1b[0m\x1b[K");
  out->append(text);
  readout->shown = std::move(text);
}
