// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal's bytes as keys and replies: the key decoder, with the input
// complete and not, and the splitter of terminal replies from typed keys.

#include <cstdint>
#include <string>

#include "display/term/term_detect.h"
#include "fuzz/fuzz_input.h"
#include "os/key_decode.h"

namespace {

bool SameKey(const DecodedKey& a, const DecodedKey& b) {
  return a.kind == b.kind && a.length == b.length &&
         (a.kind != DecodedKey::kKey || (a.key.kind == b.key.kind && a.key.code == b.key.code));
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
    at += complete.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeAll(data, size);

  TermReplies reading = SplitReplies(data, size, false);
  TermReplies timeUp = SplitReplies(data, size, true);
  Require(timeUp.keys.size() <= size, "the keys are bytes of the input");
  Require(!timeUp.unfinished, "nothing is unfinished once the time is up");
  Require(timeUp.keys.compare(0, reading.keys.size(), reading.keys) == 0,
          "the time running out only adds keys at the end");
  Require(reading.attributes == timeUp.attributes && reading.sixel == timeUp.sixel,
          "the time running out changes no reply read");
  return 0;
}
