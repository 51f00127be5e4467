// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// When the terminal display draws its next frame, and how long it waits at
// the end for the answers it is owed. Keys already waiting are handed out
// first: a frame for each would only pile up on the way to the terminal. A
// frame is drawn a refresh after the last one at the earliest. Where the
// terminal answers queries, each frame is followed by the attributes query,
// whose answer comes once the terminal has read the frame: over a slow link
// the next frame waits until the link has most likely sent the last one, so
// that no backlog of frames builds up in the link's buffers, whatever its
// rate and round trip. Until the terminal has answered at all, the frames after the
// first wait for that answer, or its time-out: over a long round trip it
// comes after the open stopped waiting for it. No input or output happens
// here: the caller reads the clock and the terminal and steps the value.
#pragma once

#include <cstddef>
#include <cstdint>

/// Frames are drawn no closer together than this, counted from the end of the
/// last one.
constexpr long kRefreshMs = 16;
/// The next frame goes anyway once the last one's answer is this much
/// overdue, plus twice the round trip (or twice the last frame's trip, if
/// longer): the answer may be lost.
constexpr long kAnswerTimeoutMs = 2000;
/// The longest the display waits for the answers it is owed before it gives
/// the terminal back.
constexpr long kOwedAnswersWaitMs = 5000;
/// Until the link's rate is measured, how long after its query an owed
/// answer is awaited: a long round trip's answer comes well within it, and a
/// terminal that never answers holds Esc back no longer.
constexpr long kUnmeasuredAnswerWaitMs = 2000;
/// The least the display waits for an owed answer at the end, past the time
/// it most likely comes: a terminal busy drawing a large image answers within
/// it, and it is too short to feel.
constexpr long kOwedAnswersFloorMs = 100;
/// The most queries kept track of; a frame waits while this many are owed.
constexpr int kMaxOwedAnswers = 16;
/// A round trip shorter than this is a local terminal's or a near link's:
/// the pointer's every move may be reported.
constexpr long kLongTripMs = 30;

/// The pacing of frames and the queries awaiting their answers, as plain
/// data. The link is seen as a queue that sends at its rate, then a delay:
/// a query's answer comes once the link has sent everything before it, plus
/// the round trip. From the answers the rate is measured, and so when the
/// link will have sent what was written: the next frame goes then, so that
/// it never waits behind an older one in the link's queue.
struct TermPace {
  bool answers;        // the terminal has answered: frames are followed by a query
  bool frameWaiting;   // a frame is to be drawn
  bool framesSent;     // the first frame has been sent
  long frameSentMs;    // when the last frame was sent
  bool frameAnswered;  // an answer has come since the last frame was sent
  int owed;            // attributes queries sent and not yet answered
  struct {
    long sentMs;
    size_t bytes;              // frames written since the query before
    long bytesFromMs;          // when the first of them was written
    bool afterFrame;           // sent after a frame, not alone
  } queries[kMaxOwedAnswers];  // the owed queries, oldest first
  long shortestTripMs;         // the shortest time from a query to its answer: the
                               // link's round trip; -1 until one is answered
  long frameTripMs;            // the last frame's, its transfer included; -1: none yet
  long lastAnswerMs;           // when the last answer came; -1: none yet
  double bytesPerMs;           // the link's rate: the least of the last measured; 0: not yet
  double ratesMeasured[4];     // the last measured, newest first; 0: none
  double linkFreeMs;           // when the link will most likely have sent all written
  size_t unaskedBytes;         // frames sent before the terminal first answered,
  long unaskedFromMs;          // from then; the next query alone measures the link
};

/// What happened since the last step.
enum class PaceEvent : uint8_t {
  kQuerySent,        // the attributes query alone (at open)
  kFrameHandedOver,  // a new frame is to be drawn
  kScreenCleared,    // the terminal was cleared (a resize, a continue): the frame is drawn anew
  kFrameSent,        // the frame was written, followed by the query where the terminal answers
  kAnswered,         // the terminal answered the attributes query
  kAnswersReadAway,  // the owed answers were read away while the terminal was given back
};

/// A fresh pacing: no frame, no query, nothing known of the terminal.
TermPace StartPace();

/// The pacing after the event, which happened at nowMs; bytes is what a
/// frame sent took, its query included.
TermPace StepPace(TermPace pace, PaceEvent event, long nowMs, size_t bytes = 0);

/// True when the attributes query is to be sent alone now: the terminal's
/// first answer came late, after frames that went without one, and the
/// query's answer tells how fast the link took them.
bool LinkQueryWanted(const TermPace& pace);

/// When the waiting frame is to be drawn, on the clock StepPace was given;
/// -1 when no frame waits.
long FrameDueMs(const TermPace& pace);

/// Until when to wait, at the end, for the answers still owed (so that none
/// reaches the shell as typed input): past the time the newest most likely
/// comes (the link free of what was written, and the round trip) by
/// kOwedAnswersFloorMs and a quarter of its wait, for a link slower than
/// measured; kUnmeasuredAnswerWaitMs after the newest query while the link's
/// rate is not known. No sooner than kOwedAnswersFloorMs from now, no later than
/// kOwedAnswersWaitMs; -1 when nothing is owed.
long OwedAnswersDueMs(const TermPace& pace, long nowMs);

/// How long the view waits, on its way out, for the answer to a query sent
/// after the mouse reports were turned off, so that reports still on their
/// way are read away before the shell could take them as typed: twice the
/// round trip and kOwedAnswersFloorMs, at most kOwedAnswersWaitMs; -1 where the
/// terminal has not answered, so no answer can be awaited.
long LeaveAnswerWaitMs(const TermPace& pace);

/// Whether the pointer's every move is worth reporting: only over a round
/// trip measured short (a local terminal, a near link), where the reports
/// cannot pile up on their way; elsewhere a press shows the readout.
bool PointerMotionWanted(const TermPace& pace);
