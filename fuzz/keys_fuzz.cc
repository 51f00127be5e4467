// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal's bytes as keys, answers, mouse reports and other replies:
// the key decoder, with the input complete and not.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "os/key_decode.h"

namespace {

bool SameAnswer(const TerminalAnswer& a, const TerminalAnswer& b) {
  return a.kind == b.kind && a.sixel == b.sixel && a.sixelMaxWidth == b.sixelMaxWidth &&
         a.sixelMaxHeight == b.sixelMaxHeight;
}

bool SameKey(const DecodedKey& a, const DecodedKey& b) {
  return a.kind == b.kind && a.length == b.length &&
         (a.kind != DecodedKey::kKey || (a.key.kind == b.key.kind && a.key.code == b.key.code)) &&
         (a.kind != DecodedKey::kAnswer || SameAnswer(a.answer, b.answer)) &&
         (a.kind != DecodedKey::kPointer ||
          (a.pointer.col == b.pointer.col && a.pointer.row == b.pointer.row));
}

// Decodes the bytes one key after another, as the key reader does.
void DecodeAll(const uint8_t* bytes, size_t length) {
  size_t at = 0;
  while (at < length) {
    DecodedKey waiting = DecodeKeyBytes(bytes + at, length - at, false);
    DecodedKey complete = DecodeKeyBytes(bytes + at, length - at, true);
    Require(complete.kind != DecodedKey::kNeedMore, "complete bytes never wait for more");
    Require(complete.length >= 1 && complete.length <= length - at,
            "a decoded key takes bytes it has");
    if (waiting.kind == DecodedKey::kNeedMore) {
      Require(waiting.length == 0, "waiting takes no bytes");
    } else {
      Require(SameKey(waiting, complete), "a key decided early stays the same when complete");
    }
    if (complete.kind == DecodedKey::kAnswer) {
      Require(complete.answer.sixelMaxWidth >= 0 && complete.answer.sixelMaxHeight >= 0,
              "a sixel limit is never negative");
    }
    if (complete.kind == DecodedKey::kPointer) {
      Require(complete.pointer.col >= 0 && complete.pointer.row >= 0,
              "a pointer's cell is never negative");
    }
    at += complete.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeAll(data, size);

  return 0;
}
