// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The display seam: the framebuffer is shown by one backend, chosen when the
// graphics mode is entered by probing a fixed list in order; and the one key
// reader, which asks the open display or else the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/pc_keys.h"

/// The version of the backend table and of the program's functions a module
/// calls; bumped whenever either changes, so that a module built for another
/// program is refused instead of called.
constexpr int kDisplayInterfaceVersion = 1;

/// One way of showing the 640x480 frame and reading keys while it is shown.
/// A backend file exports exactly one of these.
struct DisplayBackend {
  /// kDisplayInterfaceVersion as the module was built; stays the first field
  /// in every version, so that it can be read before anything else is trusted.
  int interfaceVersion;
  /// Starts the display quietly; nullptr when it started, otherwise a short
  /// reason why it cannot start here (valid until the next open).
  const char* (*open)(const char* title);
  /// Takes the newest frame (640x480 colour numbers 0-15, row by row). The
  /// backend may show it later, but always before it waits for a key.
  void (*present)(const uint8_t* frame);
  /// Blocks for the next key, showing the newest frame while it waits.
  KeyInput (*readKey)();
  /// Ends the display and gives back what open took.
  void (*close)();
};

/// The name a backend module exports its table under.
#define TONPLOT_DISPLAY_SYMBOL "tonplot_display_backend"

/// Sets the text the window title names the file by; what cannot be shown
/// of it as text is shown as boxes.
void SetDisplayTitle(std::string_view title);

/// Opens the first backend that starts; false when none does.
bool OpenDisplay();

/// True while a backend is open.
bool DisplayOpen();

/// Reads one key code without echo and without waiting for a line end, from
/// the open display or else the terminal. An extended key gives 0 on one call
/// and its scan code on the next. Ctrl-C writes "^C" and ends the program with
/// 255.
int ReadKey();

/// Closes the open backend, if any.
void CloseDisplay();

/// The directory the display modules are loaded from, ending in '/', for the
/// program at programPath (symlinks resolved): moduleDirectory relative to the
/// program's directory where that exists (an installed tree), else the
/// program's own directory (the build tree).
std::string DisplayModuleDirectory(const std::string& programPath,
                                   const std::string& moduleDirectory);

/// Test seam: probe these backends instead of the shipped ones.
void UseDisplayBackendsForTest(const DisplayBackend* const* backends, size_t count);
