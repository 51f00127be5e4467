// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_pace.h"

#include <algorithm>

namespace {

void ForgetOldest(TermPace* pace) {
  std::copy(pace->queries + 1, pace->queries + pace->owed, pace->queries);
  --pace->owed;
}

void Owe(TermPace* pace, long sentMs, bool afterFrame) {
  if (pace->owed == kMaxOwedAnswers) ForgetOldest(pace);
  pace->queries[pace->owed++] = {sentMs, afterFrame};
}

// A frame's answer comes a round trip and its transfer after it was sent;
// until a frame's trip is known the transfer is not, and over a slow link it
// may take longer than the round trip itself.
long AnswerTimeoutMs(const TermPace& pace) {
  return std::max(kAnswerTimeoutMs + 2 * std::max(pace.shortestTripMs, 0L), 2 * pace.frameTripMs);
}

// How many frames may be on their way: one until a frame's trip is known;
// then as many as fit into the link's round trip, each taking its transfer
// time (a frame's trip beyond the round trip), so that a long round trip
// does not hold every frame back by a whole trip.
int FramesInFlight(const TermPace& pace) {
  if (pace.frameTripMs < 0 || pace.shortestTripMs < kLongTripMs) return 1;
  const long transferMs = std::max(pace.frameTripMs - pace.shortestTripMs, 1L);
  const long fitting = (pace.shortestTripMs + transferMs / 2) / transferMs;
  return static_cast<int>(std::clamp(1 + fitting, 1L, long{kMaxFramesInFlight}));
}

}  // namespace

TermPace StartPace() {
  TermPace pace = {};
  pace.frameAnswered = true;
  pace.shortestTripMs = -1;
  pace.frameTripMs = -1;
  return pace;
}

TermPace StepPace(TermPace pace, PaceEvent event, long nowMs, size_t) {
  switch (event) {
    case PaceEvent::kQuerySent:
      Owe(&pace, nowMs, false);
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
      // A query whose answer is overdue stays owed: answers come in order, so
      // one truly lost only makes the trips after it seem longer, which
      // paces more carefully, never less.
      if (pace.answers) Owe(&pace, nowMs, true);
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
        ForgetOldest(&pace);
      }
      break;
    case PaceEvent::kAnswersReadAway:
      pace.owed = 0;
      pace.frameAnswered = true;
      break;
  }
  return pace;
}

long FrameDueMs(const TermPace& pace) {
  if (!pace.frameWaiting) return -1;
  const long refreshed = pace.frameSentMs + kRefreshMs;
  if (!pace.framesSent || pace.frameAnswered || pace.owed == 0) return refreshed;
  // The newest query, the last frame's or the open's.
  const long overdue = pace.queries[pace.owed - 1].sentMs + AnswerTimeoutMs(pace);
  if (pace.owed >= FramesInFlight(pace)) return std::max(refreshed, overdue);
  // Once the terminal has most likely shown the last frame, the next one
  // arrives just as it is free for it.
  const long shown = pace.frameSentMs + std::max(pace.frameTripMs - pace.shortestTripMs, 0L);
  return std::max(refreshed, std::min(shown, overdue));
}

long OwedAnswersDueMs(const TermPace& pace, long nowMs) {
  if (pace.owed == 0) return -1;
  // A frame's trip holds its transfer as well, which the round trip alone
  // does not tell: until one is known, the whole wait is allowed.
  const long longestTripMs = std::max(pace.shortestTripMs, pace.frameTripMs);
  const long waitMs =
      pace.frameTripMs < 0 ? kOwedAnswersWaitMs : std::max(2 * longestTripMs, kOwedAnswersFloorMs);
  const long dueMs =
      std::min(pace.queries[pace.owed - 1].sentMs + waitMs, nowMs + kOwedAnswersWaitMs);
  return dueMs > nowMs ? dueMs : -1;
}

long LeaveAnswerWaitMs(const TermPace& pace) {
  if (!pace.answers) return -1;
  return std::min(kOwedAnswersFloorMs + 2 * std::max(pace.shortestTripMs, 0L), kOwedAnswersWaitMs);
}

bool PointerMotionWanted(const TermPace& pace) {
  return pace.shortestTripMs >= 0 && pace.shortestTripMs < kLongTripMs;
}
