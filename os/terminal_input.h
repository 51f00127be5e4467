// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// What the terminal sends while the program waits: keys, and the answers to
// the queries a terminal display sends. Plain data, shared by the program
// and the display modules, and the clock deadlines are given on.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>

#include "os/pc_keys.h"

/// A terminal's answer to a query.
struct TerminalAnswer {
  enum Kind : uint8_t {
    kAttributes,  // the device attributes: ESC [ ? attributes c
    kSixelLimit,  // the largest sixel image (XTSMGRAPHICS): ESC [ ? 2 ; 0 ; width ; height S
  };
  Kind kind;
  bool sixel;          // kAttributes: attribute 4 is listed
  int sixelMaxWidth;   // kSixelLimit: the largest image in pixels
  int sixelMaxHeight;  //
};

/// A query a terminal display sends and the form of its answer: the bytes
/// the answer starts with and the byte that ends it, numbers separated by ';'
/// between them. The key decoder knows the answers by these alone.
struct AnswerForm {
  TerminalAnswer::Kind kind;
  const char* query;
  const char* introducer;
  char finalByte;
};

/// One row for each kind of answer, at the kind's index.
inline constexpr AnswerForm kAnswerForms[] = {
    {TerminalAnswer::kAttributes, "\x1b[c", "\x1b[?", 'c'},
    {TerminalAnswer::kSixelLimit, "\x1b[?2;1S", "\x1b[?", 'S'},
};
static_assert([] {
  size_t index = 0;
  for (const AnswerForm& form : kAnswerForms) {
    if (form.kind != index++) return false;
  }
  return true;
}());

/// Where the terminal reported the pointer: a cell, from 0.
struct PointerCell {
  int col, row;
};

/// The next thing the terminal sent, or why the wait for it ended.
struct TerminalInput {
  enum Kind : uint8_t {
    kKey,          // key is set
    kAnswer,       // answer is set
    kPointer,      // pointer is set: the pointer moved or a button was pressed there
    kTimeout,      // the deadline passed with nothing whole read
    kInterrupted,  // a signal came, or a Ctrl-C is pending
  };
  Kind kind;
  KeyInput key;
  TerminalAnswer answer;
  PointerCell pointer = {};
};

/// Milliseconds on the monotonic clock: the clock key-wait deadlines use.
inline long MonotonicMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}
