// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The newest frame a backend was handed, kept until the backend shows it: a
// backend shows frames when it can, never one for every page drawn.
#pragma once

#include <cstdint>

/// The slot holds the caller's frame itself, not a copy: a backend shows
/// frames only while it waits for a key, and the framebuffer stays as it was
/// handed over until that wait ends.
struct FrameSlot {
  /// The newest frame, 640x480 colour numbers row by row; null before the
  /// first.
  const uint8_t* pixels = nullptr;
  /// True while the frame has not been shown.
  bool waiting = false;

  /// Keeps the frame until it is shown.
  void Store(const uint8_t* frame) {
    pixels = frame;
    waiting = true;
  }

  /// Marks the frame as shown and hands it out.
  const uint8_t* Take() {
    waiting = false;
    return pixels;
  }
};
