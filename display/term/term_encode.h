// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Turning the 640x480 frame into the bytes a terminal draws it from, in the
// mode chosen for the terminal: block symbols, sixel, kitty or iTerm2 images,
// with the frame's texts as terminal text where its own are not legible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/term/term_colour.h"
#include "display/term/term_detect.h"
#include "display/term/term_layout.h"

/// Sets how and where frames are drawn, on a screen just cleared; the next
/// frame is sent whole.
void SetTermLayout(TermMode mode, TermColours colours, const FramePlace& place);

/// Appends the bytes that bring the terminal from the last frame to this one
/// (colour numbers, row by row); the texts are shown as terminal text where the
/// frame's own are not legible.
void EncodeTermFrame(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out);

/// Sends the whole frame next time, as after the screen was cleared.
void ForgetTermScreen();

/// Frees what SetTermLayout made.
void ReleaseTermLayout();
