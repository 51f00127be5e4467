// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
//
// A display module built for another version of the program: the program must
// refuse it before calling anything in it.
#include <cstdlib>

#include "display/display.h"

namespace {

const char* OpenAndFail(const char*) {
  std::abort();
}
void PresentNothing(const uint8_t*) {}
KeyInput ReadNothing() {
  std::abort();
}
void CloseNothing() {}

}  // namespace

extern "C" const DisplayBackend tonplot_display_backend = {
    kDisplayInterfaceVersion + 1, OpenAndFail, PresentNothing, ReadNothing, CloseNothing};
