// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/run_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "os/file.h"
#include "tests/test_support.h"

namespace {

// Pins down how a failed file operation ends the program: the error number serves as exit status
// and, padded to three digits, appears in the printed line with the call site's location. Calls
// that end the program run inside RunCaptured, which hands back status and text for comparison.
// The read tests share one open data file between calls, so each opens its own and closes it last.
TEST(RunError, LineFormat) {
  const struct {
    int number;
    CodeLocation where;
    const char* line;
  } cases[] = {
      {100, {0x0001, 0x0038}, "Runtime error 100 at 0001:0038.\n"},
      {2, {0xABCD, 0x00EF}, "Runtime error 002 at ABCD:00EF.\n"},
  };
  for (const auto& test : cases) {
    CapturedRun run = RunCaptured([&] { RunError(test.number, test.where); });
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, test.number);
    EXPECT_EQ(run.text, test.line);
  }
}

// ENOMEM has no case of its own and stands for the default, 162.
TEST(RunError, OsErrorsMapToFixedNumbers) {
  struct {
    int osError;
    int number;
  } table[] = {{0, 100},    {EIO, 100}, {ENOENT, 2},   {ENOTDIR, 3},  {EMFILE, 4},  {EACCES, 5},
               {EISDIR, 5}, {EBADF, 6}, {EINVAL, 156}, {ESPIPE, 156}, {ENOMEM, 162}};
  for (auto row : table) EXPECT_EQ(RunErrorNumber(row.osError), row.number) << row.osError;
}

// Ten bytes cannot fill the 16-byte buffer, so the checked read ends the run.
TEST(RunError, ShortCheckedReadEndsWith100AndTheLine) {
  std::string path = WriteTempFile(std::vector<uint8_t>(10, 1));
  ASSERT_TRUE(OpenDataFile(path.c_str()));
  uint8_t buffer[16];
  CapturedRun run = RunCaptured([&] { ReadDataFile(buffer, sizeof buffer, {0x0001, 0x0048}); });
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 100);
  EXPECT_EQ(run.text, "Runtime error 100 at 0001:0048.\n");
  CloseDataFile({0x00FF, 0x0001});
}

TEST(RunError, ReadUpToStopsAtTheEndWithoutError) {
  std::string path = WriteTempFile(std::vector<uint8_t>(10, 1));
  ASSERT_TRUE(OpenDataFile(path.c_str()));
  uint8_t buffer[16];
  SeekDataFile(4, {0x00FF, 0x0002});
  // From offset 4 of 10 bytes, 6 remain.
  EXPECT_EQ(ReadDataFileUpTo(buffer, sizeof buffer, {0x00FF, 0x0003}), 6u);
  SeekDataFile(1000, {0x00FF, 0x0004});
  EXPECT_EQ(ReadDataFileUpTo(buffer, sizeof buffer, {0x00FF, 0x0005}), 0u);
  CloseDataFile({0x00FF, 0x0001});
}

}  // namespace
