// The newest frame a backend was handed, kept until the backend shows it: a
// backend shows frames when it can, never one for every page drawn.
#pragma once

#include <cstdint>
#include <cstring>

#include "screen/framebuffer.h"

struct FrameSlot {
  /// The newest frame, 640x480 colour numbers row by row.
  uint8_t pixels[kScreenWidth * kScreenHeight];
  /// True while the frame has not been shown.
  bool waiting = false;

  /// Keeps a copy of the frame until it is shown.
  void Store(const uint8_t* frame) {
    std::memcpy(pixels, frame, sizeof pixels);
    waiting = true;
  }

  /// Marks the frame as shown and hands it out.
  const uint8_t* Take() {
    waiting = false;
    return pixels;
  }
};
