// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/terminal_keys.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/piped_stdin.h"

// At global scope, like KeyInput, so that gtest's lookup finds them.
bool operator==(const KeyInput& a, const KeyInput& b) {
  return a.kind == b.kind && a.code == b.code;
}

void PrintTo(const KeyInput& key, std::ostream* out) {
  const char* kinds[] = {"code", "extended", "break"};
  *out << kinds[key.kind] << " " << int{key.code};
}

namespace {

using namespace std::literals;

std::vector<KeyInput> ReadTerminalKeys(size_t count) {
  std::vector<KeyInput> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) keys.push_back(ReadTerminalKey());
  return keys;
}

using TerminalKeys = PipedStdin;

TEST_F(TerminalKeys, TellsALoneEscFromASequenceByTheSilenceAfterIt) {
  Send("\033"sv);
  EXPECT_EQ(ReadTerminalKey(), CodeKey(kEscKey));
  Send("[B"sv);
  EXPECT_EQ(ReadTerminalKeys(2), (std::vector<KeyInput>{CodeKey('['), CodeKey('B')}));
}

// A terminal display's answers arrive among the keys typed meanwhile, in one
// read or split across several; the prompt passes over them.
TEST_F(TerminalKeys, AnswersComeOutOfTheKeysInOrder) {
  Send("a\033[?2;0;1300;500S\033[C\033[?63;4"sv);
  TerminalInput input = NextTerminalInput(-1);
  EXPECT_EQ(input.kind, TerminalInput::kKey);
  EXPECT_EQ(input.key, CodeKey('a'));
  input = NextTerminalInput(-1);
  ASSERT_EQ(input.kind, TerminalInput::kAnswer);
  EXPECT_EQ(input.answer.kind, TerminalAnswer::kSixelLimit);
  EXPECT_EQ(input.answer.sixelMaxWidth, 1300);
  EXPECT_EQ(input.answer.sixelMaxHeight, 500);
  input = NextTerminalInput(-1);
  EXPECT_EQ(input.kind, TerminalInput::kKey);
  EXPECT_EQ(input.key, ExtendedKey(kRightScan));
  // The answer's rest comes later than a key's would: it is still waited for,
  // past the deadline.
  std::thread late([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Send(";22cq\033[?1;2c"sv);
  });
  input = NextTerminalInput(MonotonicMs());
  late.join();
  ASSERT_EQ(input.kind, TerminalInput::kAnswer);
  EXPECT_EQ(input.answer.kind, TerminalAnswer::kAttributes);
  EXPECT_TRUE(input.answer.sixel);
  EXPECT_EQ(ReadTerminalKey(), CodeKey('q'));
  Send("x"sv);
  EXPECT_EQ(ReadTerminalKey(), CodeKey('x'));  // past the answer after q
}

void IgnoreSignal(int) {}

// A terminal display relies on both ways out of the wait: its deadline and a
// signal such as a window resize, even one it blocks meanwhile.
TEST_F(TerminalKeys, WaitGivesUpAtItsDeadlineOrASignal) {
  const long start = MonotonicMs();
  EXPECT_EQ(NextTerminalInput(start + 30).kind, TerminalInput::kTimeout);
  EXPECT_GE(MonotonicMs() - start, 30);

  struct sigaction quiet = {}, previous;
  quiet.sa_handler = IgnoreSignal;  // no SA_RESTART, as for a resize handler
  ASSERT_EQ(sigaction(SIGWINCH, &quiet, &previous), 0);
  sigset_t winch, before;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  sigprocmask(SIG_BLOCK, &winch, &before);
  raise(SIGWINCH);  // pending while blocked: the wait lets it through
  EXPECT_EQ(NextTerminalInput(-1).kind, TerminalInput::kInterrupted);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGWINCH, &previous, nullptr);

  Send("q"sv);
  const TerminalInput input = NextTerminalInput(MonotonicMs() + 20);
  ASSERT_EQ(input.kind, TerminalInput::kKey);
  EXPECT_EQ(input.key, CodeKey('q'));
}

}  // namespace
