// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The window's keys as PC keyboard codes: which SDL key presses stand for
// which PC key, how the text SDL types becomes key codes, and how the wheel's
// scrolling becomes whole notches. Tables and pure rules, so that the mapping
// is tested without a window.
#pragma once

#include <SDL2/SDL_keycode.h>

#include <cstddef>
#include <cstdint>

#include "os/pc_keys.h"

/// What one key press gives.
struct PressedKey {
  /// False for a key whose character comes as a text event instead (the
  /// printable keys, typed through the keyboard layout).
  bool isKey;
  KeyInput key;
  /// The press gave the code its text event would give once more (Alt+x):
  /// that text is to be dropped.
  bool dropsText;
};

/// The PC key a key press with these modifiers (SDL_Keymod bits) stands for.
PressedKey KeyFromPress(SDL_Keycode sym, uint16_t modifiers);

/// The codes of one text event.
struct TextCodes {
  /// More characters than fit in one event are dropped.
  uint8_t codes[32];
  size_t count;
};

/// The codes of a text event's UTF-8 text, one for each character: its code
/// point where that fits a byte, "?" where it does not; control characters
/// give none.
TextCodes CodesFromText(const char* text);

/// The wheel's scrolling not yet a whole notch: a touchpad scrolls in fine
/// steps, summed here until they make one.
struct WheelSum {
  float forward;  // towards the end of the file: down or right
};

/// Adds one wheel event's scrolling (SDL's precise amounts: y up, x right,
/// both the other way round where flipped) and returns the whole notches it
/// completes, forward (down or right) positive. A turn the other way starts
/// the sum afresh.
int AddWheelScroll(WheelSum* sum, float preciseX, float preciseY, bool flipped);
