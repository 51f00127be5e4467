// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The decoding of a terminal's bytes into PC keyboard codes: the sequences
// terminals send for their keys, the answers to a terminal display's queries,
// the mouse's reports (a wheel notch as the key it stands for), the other
// replies that are no keys, and the codes of Alt with a key and of typed
// characters. Pure: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/pc_keys.h"
#include "os/terminal_input.h"

/// The most bytes DecodeKeyBytes waits on for one unfinished sequence (a
/// string reply's free text) before it drops them; a reader's buffer must
/// hold more than this.
constexpr size_t kMaxPendingKeyBytes = 512;

/// What a terminal in bracketed-paste mode (2004) sends around pasted text.
constexpr char kPasteStartMarker[] = "\x1b[200~";
constexpr char kPasteEndMarker[] = "\x1b[201~";

/// The PC scan code of a key pressed with Alt: a letter (either case), a
/// digit, "-" or "="; 0 for any other character.
uint8_t AltScanCode(uint8_t character);

/// The code a typed character reads as: its code point where that fits a
/// byte (ASCII and Latin-1), "?" where it does not.
uint8_t CharacterCode(uint32_t codePoint);

/// The decoder's verdict on the bytes at the start of a buffer.
struct DecodedKey {
  enum Kind : uint8_t {
    kNeedMore,    // a prefix of a longer sequence: wait for more bytes
    kKey,         // a key: key is set
    kAnswer,      // an answer to a query: answer is set
    kPointer,     // the pointer's place reported (moved, pressed, released): pointer is set
    kIgnored,     // a sequence that is no key (another reply): drop it
    kPasteStart,  // kPasteStartMarker: what follows up to kPasteEndMarker is pasted
  };
  Kind kind;
  KeyInput key;
  TerminalAnswer answer;
  size_t length;  // bytes consumed (0 for kNeedMore)
  PointerCell pointer = {};
};

/// Decodes the terminal's bytes into one key. With complete set, bytes that
/// could still grow into a longer sequence are taken as they stand (a lone
/// Esc after its timeout).
DecodedKey DecodeKeyBytes(const uint8_t* bytes, size_t length, bool complete);

/// True when the bytes start like an answer: with the introducer of one of
/// kAnswerForms.
bool StartsAnAnswer(const uint8_t* bytes, size_t length);
