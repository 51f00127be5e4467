// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tests/piped_stdin.h"

#include <unistd.h>

void PipedStdin::SetUp() {
  savedStdin = dup(STDIN_FILENO);  // -1 when the test runs with no standard input
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  if (ends[0] != STDIN_FILENO) {
    ASSERT_EQ(dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
    close(ends[0]);
  }
  writer = ends[1];
}

void PipedStdin::TearDown() {
  CloseWriter();
  if (savedStdin >= 0) {
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
  } else {
    close(STDIN_FILENO);
  }
}

void PipedStdin::Send(std::string_view bytes) {
  ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void PipedStdin::CloseWriter() {
  if (writer >= 0) close(writer);
  writer = -1;
}
