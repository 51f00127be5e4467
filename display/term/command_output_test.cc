// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/command_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A row whose program never ends takes this whole wait, so the two sleep rows add about 600 ms;
// every other program has to finish within it.
constexpr int kTimeoutMs = 300;

TEST(CommandOutput, OnlyAWholeAnswerCounts) {
  struct {
    const char* name;
    std::vector<const char*> argv;
    bool ok;
    std::string output;
  } table[] = {
      {"an answer", {"echo", "a;b $HOME"}, true, "a;b $HOME\n"},
      {"no answer", {"true"}, true, ""},
      {"standard error is not read", {"sh", "-c", "printf x; echo y >&2"}, true, "x"},
      {"standard input is empty", {"cat"}, true, ""},
      {"an error status", {"sh", "-c", "echo x; exit 1"}, false, ""},
      {"killed by a signal", {"sh", "-c", "kill -TERM $$"}, false, ""},
      {"no such program", {"tonplot-no-such-program"}, false, ""},
      {"too long an answer", {"head", "-c", "5000", "/dev/zero"}, false, ""},
      {"no end in time", {"sleep", "10"}, false, ""},
      {"output closed, no end in time", {"sh", "-c", "exec >&-; sleep 10"}, false, ""},
      {"no terminal to open", {"sh", "-c", ": </dev/tty"}, false, ""},
  };
  for (auto& row : table) {
    // CommandOutput hands the vector to posix_spawnp, which finds its end by the null pointer.
    row.argv.push_back(nullptr);
    std::string output;
    // The limit of 4096 lies below the 5000 bytes head writes, so that row fails by length.
    EXPECT_EQ(CommandOutput(row.argv.data(), kTimeoutMs, 4096, &output), row.ok) << row.name;
    // A failed run may leave partial text behind: "echo x; exit 1" has already put "x\n" into
    // output.
    if (row.ok) {
      EXPECT_EQ(output, row.output) << row.name;
    }
  }
}

// A file we hold open, even one without close-on-exec, is not passed on.
TEST(CommandOutput, OnlyTheStandardFilesArePassedOn) {
  // Without O_CLOEXEC the descriptor would survive the exec, so only the closefrom action in Start
  // keeps it from the shell.
  const int held = open("/dev/null", O_RDONLY);
  ASSERT_GE(held, 0);
  const char* argv[] = {"sh", "-c", "ls /proc/$$/fd", nullptr};
  std::string output;
  EXPECT_TRUE(CommandOutput(argv, kTimeoutMs, 4096, &output));
  EXPECT_EQ(output, "0\n1\n2\n");
  close(held);
}

}  // namespace
