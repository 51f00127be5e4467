// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
//
// A display module built for another version of the program: the program must
// refuse it before calling anything in it.
#include <cstdlib>

#include "display/display_seam.h"

namespace {

const char* OpenAndFail(const char*, const DisplayHost*) {
  std::abort();
}
void HandOverNothing(const DisplayFrame*) {}
KeyInput WaitForNothing() {
  std::abort();
}
void CloseNothing() {}

}  // namespace

extern "C" TONPLOT_MODULE_EXPORT const DisplayBackend tonplot_display_backend = {
    .interfaceVersion = kDisplayInterfaceVersion + 1,
    .open = OpenAndFail,
    .handOver = HandOverNothing,
    .waitForKey = WaitForNothing,
    .close = CloseNothing,
};
