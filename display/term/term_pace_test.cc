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
  long dueMs;  // FrameDueMs after the step
};

TermPace Stepped(const std::vector<Step>& steps, const char* name) {
  TermPace pace = StartPace();
  for (size_t i = 0; i < steps.size(); ++i) {
    pace = StepPace(pace, steps[i].event, steps[i].atMs);
    EXPECT_EQ(FrameDueMs(pace), steps[i].dueMs) << name << ", step " << i;
  }
  return pace;
}

// Each row a run of events from the open's query on, with the frame time
// they lead to after each step.
TEST(TermPace, FramesWaitForTheRefreshAndTheAnswer) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } table[] = {
      {"a local terminal: the next frame waits for the answer",
       {{kQuery, 0, -1},
        {kAnswered, 1, -1},
        {kHanded, 5, 16},
        {kSent, 20, -1},
        {kHanded, 21, 2022},
        {kAnswered, 23, 36},
        {kSent, 40, -1},
        {kHanded, 41, 2042},
        {kAnswered, 44, 56}}},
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
      // frame after the first waits for it; from it on frames are paced, and
      // once a frame's trip is known (790 ms, 190 of them its transfer), the
      // next goes when the last has most likely been shown.
      {"a late answer turns pacing on, a long trip lets frames overlap",
       {{kQuery, 0, -1},
        {kSent, 400, -1},
        {kHanded, 401, 2000},
        {kAnswered, 600, 416},
        {kSent, 610, -1},
        {kHanded, 611, 3810},
        {kAnswered, 1400, 626},
        {kSent, 1400, -1},
        {kHanded, 1401, 1590},
        {kSent, 1590, -1},
        {kHanded, 1591, 1780}}},
  };
  for (const auto& row : table) Stepped(row.steps, row.name);
}

// At the end the display waits for what it is owed: as long as the round
// trip lets an answer come, never longer than the cap.
TEST(TermPace, OwedAnswersAreAwaitedForTwiceTheTrip) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    long nowMs;
    long dueMs;
  } table[] = {
      {"nothing owed", {{kQuery, 0, -1}, {kAnswered, 1, -1}}, 10, -1},
      {"no frame answered yet", {{kQuery, 0, -1}, {kAnswered, 1, -1}, {kSent, 20, -1}}, 21, 2020},
      {"a local terminal",
       {{kQuery, 0, -1}, {kAnswered, 1, -1}, {kSent, 20, -1}, {kAnswered, 23, -1}, {kSent, 40, -1}},
       41,
       140},
      {"never answered", {{kQuery, 0, -1}}, 100, 2000},
      {"never answered, long ago", {{kQuery, 0, -1}}, 2500, -1},
      {"a long trip",
       {{kQuery, 0, -1},
        {kAnswered, 600, -1},
        {kSent, 610, -1},
        {kAnswered, 1400, -1},
        {kSent, 1400, -1},
        {kSent, 1590, -1}},
       1600,
       3170},
      {"capped",
       {{kQuery, 0, -1},
        {kAnswered, 900, -1},
        {kSent, 1000, -1},
        {kAnswered, 2500, -1},
        {kSent, 2600, -1}},
       2601,
       4601},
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
