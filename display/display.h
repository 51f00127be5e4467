// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The program's side of the displays: the framebuffer is shown by one
// display module, chosen when the graphics mode is entered by probing a fixed
// list in order; and ReadKey, which asks the open display or else the
// terminal. What crosses to a module is in display_seam.h.
#pragma once

#include <string>
#include <string_view>

#include "display/display_seam.h"

/// Sets the text the window title names the file by; what cannot be shown
/// of it as text is shown as boxes.
void SetDisplayTitle(std::string_view title);

/// Sets what the page drawn last shows, handed to the display with the
/// screen for its readout of the sample under the pointer; the bytes must
/// stay valid while the display is open.
void SetShownPage(const ShownPage& page);

/// Opens the first backend that starts; false when none does.
bool OpenDisplay();

/// True while a backend is open.
bool DisplayOpen();

/// Reads one key code without echo and without waiting for a line end, from
/// the open display or else the terminal. The open display is handed the
/// screen first, and shows it while it waits for the key: this is where
/// every frame is shown. An extended key gives 0 on one call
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

/// The screen as a display is handed it: its pixels and its texts. Valid
/// until the next call or a change of the texts.
const DisplayFrame& ScreenFrame();
