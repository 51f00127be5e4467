// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// A display that shows nothing: it keeps the frames it is handed and plays a
// script of keys, so tests can drive the graphics phase without a screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "display/display.h"

/// What the headless display has seen since it was last installed.
struct HeadlessDisplayLog {
  int opens;
  int closes;
  /// The newest presented frame at each key read, in order.
  std::vector<std::vector<uint8_t>> framesAtKey;
  /// The screen as it stood when the display was closed (empty if it never was).
  std::vector<uint8_t> frameAtClose;
};

/// Makes the headless display the only backend, with a fresh log. It hands out
/// the keys in order and Esc once they run out; with refuseOpen it never opens.
void UseHeadlessDisplay(std::vector<KeyInput> keys, bool refuseOpen = false);

/// Called with a key's index in the script just before that key is handed out
/// (also for the Esc keys past its end); empty for none. Reset by
/// UseHeadlessDisplay.
void SetHeadlessKeyHook(std::function<void(size_t)> hook);

/// The log of the display installed last.
const HeadlessDisplayLog& HeadlessLog();
