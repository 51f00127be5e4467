// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_pace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr auto kQuery = PaceEvent::kQuerySent;
constexpr auto kHanded = PaceEvent::kFrameHandedOver;
constexpr auto kSent = PaceEvent::kFrameSent;
constexpr auto kAnswered = PaceEvent::kAnswered;
constexpr auto kCleared = PaceEvent::kScreenCleared;

struct Step {
  PaceEvent event;
  long atMs;
  long dueMs;        // FrameDueMs after the step
  size_t bytes = 0;  // what a frame sent took
};

TermPace Stepped(const std::vector<Step>& steps, const char* name) {
  TermPace pace = StartPace();
  for (size_t i = 0; i < steps.size(); ++i) {
    pace = StepPace(pace, steps[i].event, steps[i].atMs, steps[i].bytes);
    EXPECT_EQ(FrameDueMs(pace), steps[i].dueMs) << name << ", step " << i;
  }
  return pace;
}

// Each row a run of events from the open's query on, with the frame time
// they lead to after each step.
TEST(TermPace, FramesWaitForTheLinkToBeFree) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } table[] = {
      // 2,000 bytes taken in 2 ms: 1,000 a millisecond; the next frame goes
      // a refresh after the last, the link being free long before.
      {"a local terminal: the rate measured, then a frame a refresh",
       {{kQuery, 0, -1},
        {kAnswered, 1, -1},
        {kHanded, 5, 16},
        {kSent, 20, -1, 2000},
        {kHanded, 21, 2022},
        {kAnswered, 23, 36},
        {kSent, 40, -1, 2000},
        {kHanded, 41, 56},
        {kAnswered, 44, 56}}},
      // 64 bytes a millisecond and no delay: each 6,400-byte frame takes
      // 100 ms, and the next goes as the link is done with the last, even
      // before its answer; a frame twice as large waits twice as long.
      {"a slow link: each frame as the link is free of the last",
       {{kQuery, 0, -1},
        {kAnswered, 1, -1},
        {kSent, 10, -1, 6400},
        {kHanded, 20, 2012},
        {kAnswered, 111, 26},
        {kSent, 111, -1, 6400},
        {kHanded, 112, 211},
        {kSent, 211, -1, 12800},
        {kHanded, 212, 411},
        {kAnswered, 212, 411}}},
      {"an answer lost: drawn at the time-out, the next waits again",
       {{kQuery, 0, -1},
        {kAnswered, 1, -1},
        {kSent, 20, -1},
        {kHanded, 21, 2022},
        {kSent, 2022, -1},
        {kHanded, 2023, 4024},
        {kAnswered, 2100, 2038}}},
      {"a terminal that does not answer: its answer awaited, then a frame a refresh",
       {{kQuery, 0, -1},
        {kHanded, 5, 16},
        {kSent, 20, -1},
        {kHanded, 21, 2000},
        {kSent, 2000, -1},
        {kHanded, 2001, 2016}}},
      {"a cleared screen is drawn anew, paced the same",
       {{kQuery, 0, -1},
        {kAnswered, 1, -1},
        {kSent, 20, -1},
        {kCleared, 21, 2022},
        {kAnswered, 30, 36}}},
      // 300 ms each way: the open's answer comes after its wait, and the
      // frame after the first waits for it. A query alone then tells how
      // fast the link took the first frame: 5,000 bytes from 400 ms to 600
      // at the latest, 25 a millisecond (the link is faster, but nothing
      // says so yet), and the frames after go as the link is free.
      {"a late answer turns pacing on, a query alone measures the link",
       {{kQuery, 0, -1},
        {kSent, 400, -1, 5000},
        {kHanded, 401, 2000},
        {kAnswered, 600, 416},
        {kQuery, 600, 416},
        {kSent, 610, -1, 6400},
        {kHanded, 611, 3810},
        {kAnswered, 1200, 866},
        {kSent, 866, -1, 6400},
        {kHanded, 867, 1122}}},
  };
  for (const auto& row : table) Stepped(row.steps, row.name);
}

// The query alone goes once, when the first answer comes after frames sent
// without one.
TEST(TermPace, AQueryAloneMeasuresTheFramesSentBeforeTheFirstAnswer) {
  TermPace pace = StepPace(StartPace(), kQuery, 0);
  pace = StepPace(pace, kSent, 400, 5000);
  EXPECT_FALSE(LinkQueryWanted(pace));
  pace = StepPace(pace, kAnswered, 600);
  EXPECT_TRUE(LinkQueryWanted(pace));
  pace = StepPace(pace, kQuery, 600);
  EXPECT_FALSE(LinkQueryWanted(pace));
  TermPace inTime = StepPace(StepPace(StartPace(), kQuery, 0), kAnswered, 1);
  EXPECT_FALSE(LinkQueryWanted(StepPace(inTime, kSent, 10, 5000)));
}

// An answer read late, after a write held by a full terminal, makes a
// transfer look short: the least of the last rates measured paces.
TEST(TermPace, TheLeastRecentRatePaces) {
  // 16 a millisecond, no delay.
  TermPace pace = StepPace(StepPace(StartPace(), kQuery, 0), kAnswered, 1);
  pace = StepPace(pace, kSent, 10, 1600);
  pace = StepPace(pace, kAnswered, 111);
  EXPECT_DOUBLE_EQ(pace.bytesPerMs, 16);
  // Answered at 211, read at 260; the frame written meanwhile, from 150,
  // seems to have taken 51 ms.
  pace = StepPace(pace, kSent, 111, 1600);
  pace = StepPace(pace, kSent, 150, 1600);
  pace = StepPace(pace, kAnswered, 260);
  pace = StepPace(pace, kAnswered, 311);
  EXPECT_DOUBLE_EQ(pace.ratesMeasured[0], 1600.0 / 51);
  EXPECT_DOUBLE_EQ(pace.bytesPerMs, 1600.0 / 148);
}

// At the end the display waits for what it is owed: past the time the
// newest answer most likely comes, never longer than the cap.
TEST(TermPace, OwedAnswersAreAwaitedPastTheirTime) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    long nowMs;
    long dueMs;
  } table[] = {
      {"nothing owed", {{kQuery, 0, -1}, {kAnswered, 1, -1}}, 10, -1},
      {"the link's rate not known: the whole wait",
       {{kQuery, 0, -1}, {kAnswered, 1, -1}, {kSent, 20, -1, 2000}},
       21,
       20 + kUnmeasuredAnswerWaitMs},
      // Free at 42, answered a millisecond later: the floor past it.
      {"a local terminal",
       {{kQuery, 0, -1},
        {kAnswered, 1, -1},
        {kSent, 20, -1, 2000},
        {kAnswered, 23, -1},
        {kSent, 40, -1, 2000}},
       41,
       43 + kOwedAnswersFloorMs},
      {"never answered", {{kQuery, 0, -1}}, 100, kUnmeasuredAnswerWaitMs},
      {"never answered, long ago: the floor", {{kQuery, 0, -1}}, 3000, 3000 + kOwedAnswersFloorMs},
      // 64 a millisecond, 100 ms each way: two frames queued after 1,000
      // are done at 1,400 and answered at 1,600; a quarter of the wait
      // more for a slower link, and the floor.
      {"frames queued on a long trip",
       {{kQuery, 0, -1},
        {kAnswered, 200, -1},
        {kSent, 300, -1, 6400},
        {kAnswered, 600, -1},
        {kSent, 1000, -1, 12800},
        {kSent, 1000, -1, 12800}},
       1001,
       1600 + (1600 - 1000) / 4 + kOwedAnswersFloorMs},
      {"capped",
       {{kQuery, 0, -1},
        {kAnswered, 1, -1},
        {kSent, 10, -1, 100},
        {kAnswered, 111, -1},
        {kSent, 200, -1, 1000000}},
       201,
       201 + kOwedAnswersWaitMs},
  };
  for (const auto& row : table) {
    const TermPace pace = Stepped(row.steps, row.name);
    EXPECT_EQ(OwedAnswersDueMs(pace, row.nowMs), row.dueMs) << row.name;
  }
}

// On the way out the answer to the query after the mouse's end is awaited
// for two round trips and a floor, bounded; not where nothing answers.
TEST(TermPace, TheAnswerAfterTheMousesEndIsAwaitedForTwoTrips) {
  struct {
    const char* name;
    long answeredAtMs;  // -1: never
    long waitMs;
  } table[] = {
      {"a local terminal", 1, kOwedAnswersFloorMs + 2},
      {"a far link", 300, kOwedAnswersFloorMs + 600},
      {"no further than the longest wait", 5000, kOwedAnswersWaitMs},
      {"no answer", -1, -1},
  };
  for (const auto& row : table) {
    TermPace pace = StepPace(StartPace(), PaceEvent::kQuerySent, 1000);
    if (row.answeredAtMs >= 0) pace = StepPace(pace, kAnswered, 1000 + row.answeredAtMs);
    EXPECT_EQ(LeaveAnswerWaitMs(pace), row.waitMs) << row.name;
  }
}

// Every move of the pointer is reported only where the reports cannot pile
// up: over a round trip measured short.
TEST(TermPace, PointerMovesOnlyOverAShortTrip) {
  struct {
    const char* name;
    long answeredAtMs;  // -1: never
    bool moves;
  } table[] = {
      {"a local terminal", 1, true},
      {"a near link", kLongTripMs - 1, true},
      {"a long trip", kLongTripMs, false},
      {"no answer", -1, false},
  };
  for (const auto& row : table) {
    TermPace pace = StepPace(StartPace(), PaceEvent::kQuerySent, 1000);
    if (row.answeredAtMs >= 0) pace = StepPace(pace, kAnswered, 1000 + row.answeredAtMs);
    EXPECT_EQ(PointerMotionWanted(pace), row.moves) << row.name;
  }
}

}  // namespace
