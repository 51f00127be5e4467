// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// A test fixture that puts a pipe on standard input, so that key readers can
// be fed bytes as a terminal would send them.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

/// Replaces standard input with a pipe for the test and puts the real one
/// back after it.
class PipedStdin : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes the bytes into the pipe, all at once.
  void Send(std::string_view bytes);
  /// Closes the pipe's writing end: the reader then sees the end of input.
  void CloseWriter();

 private:
  int savedStdin = -1;
  int writer = -1;
};
