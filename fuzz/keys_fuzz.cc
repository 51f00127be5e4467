// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal's bytes as keys, answers, mouse reports, pastes and other
// replies: the key decoder, with the input complete and not, and the
// terminal reader over the same bytes split on a link.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "os/key_decode.h"
#include "os/terminal_reader.h"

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

// The bytes in pieces whose sizes and gaps the bytes themselves choose, some
// gaps longer than an Esc's, on a clock that moves only as the reader waits.
struct Link {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  long nowMs = 0;
  long nextAtMs = 0;
  bool ended = false;
};

long ReadPiece(void* context, uint8_t* bytes, size_t capacity, long timeoutMs) {
  Link& link = *static_cast<Link*>(context);
  if (link.at == link.size) {
    link.ended = true;
    return ByteSource::kEnd;
  }
  if (timeoutMs >= 0 && link.nextAtMs > link.nowMs + timeoutMs) {
    link.nowMs += timeoutMs;
    return ByteSource::kTimeout;
  }
  link.nowMs = std::max(link.nowMs, link.nextAtMs);
  const size_t count =
      std::min({capacity, link.size - link.at, size_t{1} + link.data[link.at] % 97});
  std::copy_n(link.data + link.at, count, bytes);
  link.at += count;
  link.nextAtMs = link.nowMs + link.data[link.at - 1] % 128;
  return static_cast<long>(count);
}

long LinkNow(void* context) {
  return static_cast<Link*>(context)->nowMs;
}

// Whatever the pieces, the reader comes to the end of the input, taking at
// least a byte for each input it yields.
void ReadAll(const uint8_t* bytes, size_t length) {
  Link link = {bytes, length};
  const ByteSource source = {.read = ReadPiece, .nowMs = LinkNow, .context = &link};
  auto reader = std::make_unique<TerminalReader>();
  for (size_t call = 0; call < length + 2 && !link.ended; ++call) {
    const TerminalInput input = ReadTerminalInput(reader.get(), source, -1);
    Require(input.kind != TerminalInput::kTimeout && input.kind != TerminalInput::kInterrupted,
            "a wait without a deadline ends only with an input");
  }
  Require(link.ended, "the reader comes to the end of the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeAll(data, size);
  ReadAll(data, size);

  return 0;
}
