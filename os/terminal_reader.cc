// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/terminal_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The rest of a sequence that starts like an answer (kAnswerForms), which no
// key starts like, is waited for longer: a slow link may split it.
constexpr long kAnswerTailMs = 2000;

long MillisecondsUntil(const ByteSource& source, long deadlineMs) {
  return deadlineMs < 0 ? -1 : std::max(deadlineMs - source.nowMs(source.context), 0L);
}

// How long the rest of the unfinished sequence at the start gets.
long TailMs(const TerminalReader& reader) {
  return StartsAnAnswer(reader.bytes + reader.start, reader.end - reader.start) ? kAnswerTailMs
                                                                                : reader.gapMs;
}

// Waits up to timeoutMs for bytes behind those kept, which move to the
// buffer's start first: only an unfinished sequence is kept across a read, so
// the move is short and the read gets nearly the whole buffer.
long ReadMore(TerminalReader* reader, const ByteSource& source, long timeoutMs) {
  const size_t kept = reader->end - reader->start;
  memmove(reader->bytes, reader->bytes + reader->start, kept);
  reader->start = 0;
  reader->end = kept;
  const long count =
      source.read(source.context, reader->bytes + kept, kReaderCapacity - kept, timeoutMs);
  if (count > 0) reader->end += static_cast<size_t>(count);
  return count;
}

// Drops the pasted bytes read so far, up to the paste's end where it has
// come. A start of the end marker at the end is kept, for the next read to
// complete it.
void DropPasted(TerminalReader* reader) {
  const std::string_view pasted(reinterpret_cast<const char*>(reader->bytes + reader->start),
                                reader->end - reader->start);
  const std::string_view marker = kPasteEndMarker;
  if (const size_t at = pasted.find(marker); at != std::string_view::npos) {
    reader->start += at + marker.size();
    reader->inPaste = false;
    return;
  }
  size_t kept = std::min(pasted.size(), marker.size() - 1);
  while (kept > 0 && !pasted.ends_with(marker.substr(0, kept))) --kept;
  reader->start = reader->end - kept;
}

DecodedKey Decode(const TerminalReader& reader, bool complete) {
  return DecodeKeyBytes(reader.bytes + reader.start, reader.end - reader.start, complete);
}

}  // namespace

TerminalInput ReadTerminalInput(TerminalReader* reader, const ByteSource& source, long deadlineMs) {
  for (;;) {
    if (reader->inPaste) DropPasted(reader);
    if (reader->inPaste || reader->start == reader->end) {
      const long count = ReadMore(reader, source, MillisecondsUntil(source, deadlineMs));
      if (count == ByteSource::kTimeout) return {TerminalInput::kTimeout, {}, {}};
      if (count == ByteSource::kInterrupted) return {TerminalInput::kInterrupted, {}, {}};
      if (count < 0) {  // the end, which also ends a paste it cuts short
        reader->inPaste = false;
        reader->start = reader->end;
        return {TerminalInput::kKey, CodeKey(kEscKey), {}};
      }
      continue;
    }
    DecodedKey decoded = Decode(*reader, false);
    if (decoded.kind == DecodedKey::kNeedMore) {
      const long count = ReadMore(reader, source, TailMs(*reader));
      if (count == ByteSource::kInterrupted) return {TerminalInput::kInterrupted, {}, {}};
      if (count > 0) continue;
      decoded = Decode(*reader, true);
    }
    reader->start += decoded.length;
    switch (decoded.kind) {
      case DecodedKey::kKey:
        return {TerminalInput::kKey, decoded.key, {}};
      case DecodedKey::kAnswer:
        return {TerminalInput::kAnswer, {}, decoded.answer};
      case DecodedKey::kPointer:
        return {TerminalInput::kPointer, {}, {}, decoded.pointer};
      case DecodedKey::kPasteStart:
        reader->inPaste = true;
        break;
      case DecodedKey::kIgnored:
      case DecodedKey::kNeedMore:  // never, for complete bytes
        break;
    }
  }
}

void SetRoundTrip(TerminalReader* reader, long roundTripMs) {
  reader->gapMs = std::clamp(roundTripMs / 2, kEscapeGapMs, kLongestEscapeGapMs);
}
