// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The queries the terminal display sends are those whose answers the reader
// knows.

#include <string_view>

#include "display/term/term_probe.h"
#include "os/terminal_input.h"

namespace {

constexpr std::string_view kAttributes = kAnswerForms[TerminalAnswer::kAttributes].query;
constexpr std::string_view kSixelLimit = kAnswerForms[TerminalAnswer::kSixelLimit].query;

static_assert(kAttributes == kAttributesQuery);
static_assert(kTermQueries.substr(0, kSixelLimit.size()) == kSixelLimit &&
              kTermQueries.substr(kSixelLimit.size()) == kAttributes);

}  // namespace
