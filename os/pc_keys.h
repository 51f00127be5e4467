// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Keys as the PC BIOS delivers them: an ordinary key is its character code,
// an extended key is 0 followed by its scan code. Every key source (terminal,
// window, test script) hands out these codes, named here once.
#pragma once

#include <cstdint>

/// Character codes the program or a key source treats specially.
constexpr uint8_t kBackspaceKey = 8;
constexpr uint8_t kTabKey = 9;
constexpr uint8_t kEnterKey = 13;
constexpr uint8_t kEscKey = 27;
constexpr uint8_t kPlusKey = 43;
constexpr uint8_t kMinusKey = 45;

/// Scan codes of the extended keys on the cursor and editing block.
constexpr uint8_t kHomeScan = 71;
constexpr uint8_t kUpScan = 72;
constexpr uint8_t kPgUpScan = 73;
constexpr uint8_t kLeftScan = 75;
constexpr uint8_t kRightScan = 77;
constexpr uint8_t kEndScan = 79;
constexpr uint8_t kDownScan = 80;
constexpr uint8_t kPgDnScan = 81;
constexpr uint8_t kInsScan = 82;
constexpr uint8_t kDelScan = 83;

/// Scan codes of F1 and F11: F1-F10 follow each other from 59, F11 and F12
/// came later and got 133 and 134.
constexpr uint8_t kF1Scan = 59;
constexpr uint8_t kF11Scan = 133;

/// The scan code of function key F<number>, 1-12.
constexpr uint8_t FunctionKeyScan(int number) {
  return static_cast<uint8_t>(number <= 10 ? kF1Scan + number - 1 : kF11Scan + number - 11);
}

/// Shift+Tab, and Ctrl-@ (character code 0, which only an extended key can
/// carry).
constexpr uint8_t kShiftTabScan = 15;
constexpr uint8_t kCtrlAtScan = 3;

/// Alt with a key: a letter gives its key's scan code, the rows starting at
/// Q, A and Z; Alt+1 to Alt+9 give 120-128, then Alt+0, Alt+- and Alt+=.
constexpr uint8_t kAltQScan = 16;
constexpr uint8_t kAltAScan = 30;
constexpr uint8_t kAltZScan = 44;
constexpr uint8_t kAlt1Scan = 120;
constexpr uint8_t kAlt0Scan = 129;
constexpr uint8_t kAltMinusScan = 130;
constexpr uint8_t kAltEqualsScan = 131;

/// One key press, before it is split into the codes ReadKey hands out.
struct KeyInput {
  enum Kind : uint8_t {
    kCode,      // an ordinary key: code is its character code
    kExtended,  // an extended key: code is its scan code
    kBreak,     // Ctrl-C
  };
  Kind kind;
  uint8_t code;
};

/// An ordinary key with the character code.
constexpr KeyInput CodeKey(uint8_t code) {
  return {KeyInput::kCode, code};
}

/// An extended key with the scan code.
constexpr KeyInput ExtendedKey(uint8_t scanCode) {
  return {KeyInput::kExtended, scanCode};
}

/// The key one notch of the wheel reads as, in the window and the terminal
/// alike: down or right pages forward as Right does, up or left back as Left;
/// with Ctrl held, ten pages as "+" and "-".
constexpr KeyInput WheelNotchKey(bool forward, bool ctrl) {
  if (ctrl) return CodeKey(forward ? kPlusKey : kMinusKey);
  return ExtendedKey(forward ? kRightScan : kLeftScan);
}
