// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The reading of a terminal's input into keys and answers, apart from where
// the bytes come from: the bytes read but not yet decoded, and the waits that
// tell a lone Esc from a sequence split on its way and an answer's rest from
// silence. Every wait goes through the source's timeouts and its clock, so a
// test or a simulated link drives a reader with bytes and time of its own.
// The program reads standard input with one reader (os/terminal_keys.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/key_decode.h"
#include "os/terminal_input.h"

/// Where a reader's bytes come from, and the clock its deadlines are on.
struct ByteSource {
  /// What read returns when it brings no bytes.
  static constexpr long kTimeout = 0;
  static constexpr long kInterrupted = -1;  // a signal came
  static constexpr long kEnd = -2;          // the input ended or cannot be read

  /// Waits up to timeoutMs (-1: no limit) for bytes and reads at most
  /// capacity of them into bytes: how many it read, or one of the values above.
  long (*read)(void* context, uint8_t* bytes, size_t capacity, long timeoutMs);
  /// Now, in milliseconds.
  long (*nowMs)(void* context);
  void* context;
};

/// A terminal sends a whole key sequence in one write, so a lone Esc is only
/// told from the start of a sequence by the silence after it. Long enough for
/// a link across a network, short enough that Esc still feels immediate; a
/// slow link's round trip makes it longer (SetRoundTrip).
constexpr long kEscapeGapMs = 80;

/// The longest gap over a slow link: an Esc still acts within half a second.
constexpr long kLongestEscapeGapMs = 500;

/// The most bytes a reader takes in one read.
constexpr size_t kReaderCapacity = 64 * 1024;
// The decoder asks for more bytes only while the unfinished sequence is
// shorter than its limit, so a read always finds room.
static_assert(kReaderCapacity > kMaxPendingKeyBytes);

/// One reader's state; a new one has read nothing. Only the functions below
/// change it.
struct TerminalReader {
  // Read but not yet decoded, from start to end: one read can bring several
  // keys (auto-repeat, pasted text) and answers among them.
  uint8_t bytes[kReaderCapacity];
  size_t start = 0;
  size_t end = 0;
  // Within a bracketed paste: the bytes up to its end are dropped as they
  // come, never read as keys.
  bool inPaste = false;
  // The silence after an Esc that makes it a key of its own.
  long gapMs = kEscapeGapMs;
};

/// The next key, answer or pointer report from source, read by deadlineMs on
/// the source's clock (-1: no deadline). The end of input reads as Esc. Gives
/// up with kTimeout at the deadline, but a key or an answer begun by then is
/// waited for to its end. Gives up with kInterrupted when the source's read
/// is; the bytes read so far are kept for the next call. A bracketed paste
/// yields nothing: it is dropped as it comes, in reads as big as the buffer,
/// up to its end marker or the end of input, across calls if need be.
TerminalInput ReadTerminalInput(TerminalReader* reader, const ByteSource& source, long deadlineMs);

/// Fits the gap after an Esc to the link's round trip as measured
/// (roundTripMs; 0 or less: not known). The parts of a sequence split on
/// the way are apart by no more than the link's delay varies, which grows
/// with the delay, so the gap is half the round trip, the delay one way:
/// never less than kEscapeGapMs (a local link or an unknown one) nor more
/// than kLongestEscapeGapMs. Over a link that slow, any key's effect takes
/// the round trip to be seen, and Esc at most half as long again.
void SetRoundTrip(TerminalReader* reader, long roundTripMs);
