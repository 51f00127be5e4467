// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The program's hooks for its own tests, all in one place: the program never
// calls them, and each layer defines its own. Declared here, at the bottom
// of the layers, so that any layer can define its hook.
#pragma once

#include <cstddef>
#include <string>

struct DisplayBackend;

/// Thrown instead of ending the process while console output is captured.
struct ProgramExit {
  int status;
};

/// Collects console text in *sink (nullptr for stdout) and turns every way
/// out into a thrown ProgramExit.
void CaptureConsoleForTest(std::string* sink);

/// The next work-buffer allocation of the drawing interface fails as if
/// memory ran out.
void FailNextGraphAllocationForTest();

/// Probes these backends instead of the shipped modules.
void UseDisplayBackendsForTest(const DisplayBackend* const* backends, size_t count);
