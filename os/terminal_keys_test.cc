// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/terminal_keys.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <ostream>
#include <string_view>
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

TEST_F(TerminalKeys, ReadsHandedBackBytesInTheOrderTheyCame) {
  Send("ab"sv);
  EXPECT_EQ(ReadTerminalKey(), CodeKey('a'));  // "b" now waits in the reader
  UnreadTerminalBytes(reinterpret_cast<const uint8_t*>("x\033["), 3);
  Send("B"sv);
  EXPECT_EQ(ReadTerminalKeys(3),
            (std::vector<KeyInput>{CodeKey('b'), CodeKey('x'), {KeyInput::kExtended, kDownScan}}));
}

void IgnoreSignal(int) {}

// A terminal display relies on both ways out of the wait: its refresh timer
// and a signal such as a window resize.
TEST_F(TerminalKeys, WaitGivesUpOnItsTimeoutOrASignal) {
  KeyInput key;
  EXPECT_FALSE(WaitTerminalKey(20, &key));

  struct sigaction quiet = {}, previous;
  quiet.sa_handler = IgnoreSignal;  // no SA_RESTART, as for a resize handler
  ASSERT_EQ(sigaction(SIGALRM, &quiet, &previous), 0);
  itimerval soon = {{0, 0}, {0, 20000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &soon, nullptr), 0);
  EXPECT_FALSE(WaitTerminalKey(-1, &key));
  sigaction(SIGALRM, &previous, nullptr);

  Send("q"sv);
  ASSERT_TRUE(WaitTerminalKey(20, &key));
  EXPECT_EQ(key, CodeKey('q'));
}

}  // namespace
