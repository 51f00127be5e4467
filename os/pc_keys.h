// Keys as the PC BIOS delivers them: an ordinary key is its character code,
// an extended key is 0 followed by its scan code. Every key source (terminal,
// window, test script) hands out these codes.
#pragma once

#include <cstdint>

/// The codes of Enter and Esc, which the prompt, the viewer and every key
/// source agree on.
constexpr uint8_t kEnterKey = 13;
constexpr uint8_t kEscKey = 27;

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
