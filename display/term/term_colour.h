// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal's text colours for the VGA colour numbers: the 16 ANSI
// colours, the 256-colour table and 24-bit colour, as SGR parameters; and the
// Linux console's palette, set to the VGA colours.
#pragma once

#include <cstdint>
#include <string>

/// The colours the terminal's text can take.
enum TermColours : uint8_t {
  kColoursDirect,  // 24-bit colour
  kColours256,     // the 256-colour table
  kColours16,      // the 16 ANSI colours only (the Linux console)
};

/// The ANSI colour index (0-15) showing a VGA colour number.
int AnsiColourIndex(uint8_t colour);

/// The entry of the 256-colour table nearest to a VGA colour number: the
/// colour cube (levels 0, 95, 135, 175, 215, 255) or the grey ramp.
int Table256Index(uint8_t colour);

/// The SGR parameters that set a VGA colour number as the text's colour or
/// its background, e.g. "38;2;255;255;85".
std::string SgrColour(uint8_t colour, bool background, TermColours colours);

/// The bytes that set the Linux console's 16 palette entries to the VGA
/// colours (ESC ] P, the entry as one hex digit in ANSI order, rrggbb).
std::string LinuxConsolePalette();

/// Gives the Linux console its own palette back.
constexpr char kLinuxPaletteReset[] = "\x1b]R";
