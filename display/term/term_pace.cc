// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_pace.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

void ForgetOldest(TermPace* pace) {
  std::copy(pace->queries + 1, pace->queries + pace->owed, pace->queries);
  --pace->owed;
}

void Owe(TermPace* pace, long sentMs, size_t bytes, long bytesFromMs, bool afterFrame) {
  if (pace->owed == kMaxOwedAnswers) ForgetOldest(pace);
  pace->queries[pace->owed++] = {sentMs, bytes, bytesFromMs, afterFrame};
}

// A frame's answer comes a round trip and its transfer after it was sent;
// until a frame's trip is known the transfer is not, and over a slow link it
// may take longer than the round trip itself.
long AnswerTimeoutMs(const TermPace& pace) {
  return std::max(kAnswerTimeoutMs + 2 * std::max(pace.shortestTripMs, 0L), 2 * pace.frameTripMs);
}

// When the link will most likely have sent what is still owed an answer,
// counted from when it had sent everything up to doneMs.
double LinkFreeMs(const TermPace& pace, double doneMs) {
  for (int i = 0; i < pace.owed; ++i) {
    doneMs = std::max(doneMs, static_cast<double>(pace.queries[i].sentMs)) +
             static_cast<double>(pace.queries[i].bytes) / pace.bytesPerMs;
  }
  return doneMs;
}

// The answer to the oldest query came at nowMs: the link had sent its bytes
// a round trip before. It started on them when they were written, or when
// it had sent the bytes of the query before, if that was later: the time
// between is their transfer, whatever the frames' sizes. (Bytes the link had
// sent before a query alone was written make a slower link than it is:
// paced more carefully, never less.)
void MeasureRate(TermPace* pace, long nowMs) {
  const auto& query = pace->queries[0];
  if (query.bytes == 0 || pace->shortestTripMs < 0) return;
  const long doneMs = nowMs - pace->shortestTripMs;
  const long startMs = pace->lastAnswerMs < 0
                           ? query.bytesFromMs
                           : std::max(query.bytesFromMs, pace->lastAnswerMs - pace->shortestTripMs);
  const long transferMs = doneMs - startMs;
  // Shorter than the clock's step, it tells nothing but that the link is
  // fast.
  if (transferMs < 2) return;
  // An answer read late (the program was held in a write to a full
  // terminal) makes the next transfer look short and the link fast: the
  // least of the last few is the link's rate.
  double* rates = pace->ratesMeasured;
  std::copy_backward(rates, rates + std::size(pace->ratesMeasured) - 1,
                     rates + std::size(pace->ratesMeasured));
  rates[0] = static_cast<double>(query.bytes) / static_cast<double>(transferMs);
  pace->bytesPerMs = rates[0];
  for (double rate : pace->ratesMeasured) {
    if (rate > 0) pace->bytesPerMs = std::min(pace->bytesPerMs, rate);
  }
}

}  // namespace

TermPace StartPace() {
  TermPace pace = {};
  pace.frameAnswered = true;
  pace.shortestTripMs = -1;
  pace.frameTripMs = -1;
  pace.lastAnswerMs = -1;
  return pace;
}

TermPace StepPace(TermPace pace, PaceEvent event, long nowMs, size_t bytes) {
  switch (event) {
    case PaceEvent::kQuerySent:
      Owe(&pace, nowMs, pace.unaskedBytes, pace.unaskedFromMs, false);
      pace.unaskedBytes = 0;
      break;
    case PaceEvent::kFrameHandedOver:
    case PaceEvent::kScreenCleared:
      pace.frameWaiting = true;
      break;
    case PaceEvent::kFrameSent:
      pace.frameWaiting = false;
      pace.frameSentMs = nowMs;
      pace.framesSent = true;
      pace.frameAnswered = false;
      if (pace.bytesPerMs > 0) {
        pace.linkFreeMs = std::max(pace.linkFreeMs, static_cast<double>(nowMs)) +
                          static_cast<double>(bytes) / pace.bytesPerMs;
      }
      // A query whose answer is overdue stays owed: answers come in order, so
      // one truly lost only makes the trips after it seem longer, which
      // paces more carefully, never less.
      if (pace.answers) {
        Owe(&pace, nowMs, bytes, nowMs, true);
      } else {
        if (pace.unaskedBytes == 0) pace.unaskedFromMs = nowMs;
        pace.unaskedBytes += bytes;
      }
      break;
    case PaceEvent::kAnswered:
      // A late answer still counts: from now on frames are paced.
      pace.answers = true;
      pace.frameAnswered = true;
      if (pace.owed > 0) {
        // Answers come in the order of the queries.
        const long tripMs = nowMs - pace.queries[0].sentMs;
        pace.shortestTripMs =
            pace.shortestTripMs < 0 ? tripMs : std::min(pace.shortestTripMs, tripMs);
        if (pace.queries[0].afterFrame) pace.frameTripMs = tripMs;
        MeasureRate(&pace, nowMs);
        ForgetOldest(&pace);
        if (pace.bytesPerMs > 0) {
          pace.linkFreeMs = LinkFreeMs(pace, static_cast<double>(nowMs - pace.shortestTripMs));
        }
      }
      pace.lastAnswerMs = nowMs;
      break;
    case PaceEvent::kAnswersReadAway:
      // Read away, the answers tell that the link had sent everything.
      pace.owed = 0;
      pace.frameAnswered = true;
      pace.linkFreeMs = static_cast<double>(nowMs);
      pace.lastAnswerMs = nowMs;
      break;
  }
  return pace;
}

bool LinkQueryWanted(const TermPace& pace) {
  return pace.answers && pace.unaskedBytes > 0;
}

long FrameDueMs(const TermPace& pace) {
  if (!pace.frameWaiting) return -1;
  const long refreshed = pace.frameSentMs + kRefreshMs;
  if (!pace.framesSent || pace.owed == 0) return refreshed;
  // The newest query, the last frame's or the open's.
  const long overdue = pace.queries[pace.owed - 1].sentMs + AnswerTimeoutMs(pace);
  // Until the link's rate is known, one frame at a time; and no more owed
  // than can be kept track of.
  if (pace.bytesPerMs <= 0 || pace.owed == kMaxOwedAnswers) {
    return pace.frameAnswered && pace.owed < kMaxOwedAnswers ? refreshed
                                                             : std::max(refreshed, overdue);
  }
  // The next frame goes as the link is done with the last: it arrives just
  // as the terminal is free for it, and a key's page never waits behind a
  // queue of older frames.
  const long free = static_cast<long>(std::ceil(pace.linkFreeMs));
  return std::max(refreshed, std::min(free, overdue));
}

long OwedAnswersDueMs(const TermPace& pace, long nowMs) {
  if (pace.owed == 0) return -1;
  const long newestMs = pace.queries[pace.owed - 1].sentMs;
  long dueMs = newestMs + kUnmeasuredAnswerWaitMs;
  if (pace.bytesPerMs > 0) {
    const long expectedMs =
        static_cast<long>(std::ceil(std::max(pace.linkFreeMs, static_cast<double>(newestMs)))) +
        pace.shortestTripMs;
    dueMs = expectedMs + kOwedAnswersFloorMs + (expectedMs - newestMs) / 4;
  }
  return std::clamp(dueMs, nowMs + kOwedAnswersFloorMs, nowMs + kOwedAnswersWaitMs);
}

long LeaveAnswerWaitMs(const TermPace& pace) {
  if (!pace.answers) return -1;
  return std::min(kOwedAnswersFloorMs + 2 * std::max(pace.shortestTripMs, 0L), kOwedAnswersWaitMs);
}

bool PointerMotionWanted(const TermPace& pace) {
  return pace.shortestTripMs >= 0 && pace.shortestTripMs < kLongTripMs;
}
