// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal display as a module, loaded only when the graphics mode is
// entered: one view on the real terminal, behind the module's table.

#include "display/display_seam.h"
#include "display/term/term_probe.h"
#include "display/term/term_view.h"

namespace {

TermView gView;

const char* Open(const char*, const DisplayHost* host) {
  gView = {};
  return OpenTermView(&gView, host, &kStandardTermProbe);
}

void HandOver(const DisplayFrame* frame) {
  HandOverToTermView(&gView, frame);
}

KeyInput WaitForKey() {
  return WaitForTermViewKey(&gView);
}

void Close() {
  CloseTermView(&gView);
  gView = {};
}

}  // namespace

extern "C" TONPLOT_MODULE_EXPORT const DisplayBackend tonplot_display_backend = {
    .interfaceVersion = kDisplayInterfaceVersion,
    .open = Open,
    .handOver = HandOver,
    .waitForKey = WaitForKey,
    .close = Close,
};
