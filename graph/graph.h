// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The graphics interface the viewer draws through: entering and leaving the
// 640x480 16-colour mode, drawing state, lines, bars and text, and error codes
// with their texts.
#pragma once

#include <string>
#include <string_view>

constexpr int grOk = 0;
constexpr int grNotDetected = -2;
constexpr int grFileNotFound = -3;
constexpr int grInvalidDriver = -4;
constexpr int grNoLoadMem = -5;
constexpr int grInvalidMode = -10;
constexpr int grError = -11;

constexpr int VGA = 9;
constexpr int VGAHi = 2;

constexpr int SolidLn = 0;
constexpr int DottedLn = 1;
constexpr int UserBitLn = 4;
constexpr int SolidFill = 1;

/// The built-in display driver, registered from memory.
extern const unsigned char EgaVgaDriver[];

/// Registers a driver image; returns its number (0 or more), or grInvalidDriver
/// (also left for GraphResult) when the image is not a driver.
int RegisterBGIdriver(const void* driver);

/// Enters the mode: allocates the screen and its 4,096-byte work buffer
/// (grNoLoadMem when that fails) and opens the first display that starts
/// (grNotDetected when none does). Only VGA/VGAHi exists (grInvalidMode), and
/// only a registered driver (grFileNotFound: none is loaded from the path).
/// The result is left for GraphResult; on success the screen is all colour 0,
/// with colour 15, solid lines and solid fill in colour 15.
void InitGraph(int* driver, int* mode, const char* path);

/// The code of the last error (grOk when none); reading it resets it.
int GraphResult();

/// The text for an error code.
std::string GraphErrorMsg(int code);

/// Leaves the mode: closes the display and frees the screen.
void CloseGraph();

/// The colour (0-15) of the following lines and text.
void SetColor(int colour);

/// SolidLn, DottedLn or UserBitLn (the low 16 bits of pattern); grError for
/// any other style. Every thickness draws one pixel wide.
void SetLineStyle(int style, unsigned pattern, int thickness);

/// A line in the current colour and line style (see DrawLine).
void Line(int x1, int y1, int x2, int y2);

/// SolidFill in the colour for the following bars; grError for any other
/// pattern.
void SetFillStyle(int pattern, int colour);

/// The rectangle, both corners included, in the fill colour, no outline.
void Bar(int x1, int y1, int x2, int y2);

/// The text in the current colour, the first cell's top-left at (x, y).
void OutTextXY(int x, int y, std::string_view text);
