// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Drawing the viewer's screen: the information bar once, and for every page
// the plot band, the samples, the centre line, the marker and the status line.
#pragma once

#include <cstdint>
#include <string>

constexpr int kPageSamples = 640;

/// The page's bytes as read from the file, owned by the renderer.
extern uint8_t PageBuffer[kPageSamples];

/// The bar at the bottom with the path and the sample rate.
void DrawInfoBar(const std::string& path, int32_t sampleRate);

/// One page from pagePosition (sample bytes from the data start), read from
/// the open file.
void DrawPage(int32_t pagePosition, int8_t samplingLevel);

/// Rows 112 to 367 become colour 0; nothing else changes.
void ClearPlotBand();
