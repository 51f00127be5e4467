// The frame as Unicode block symbols in colour, through libchafa, for every
// terminal without pixel graphics. Only the rows that changed since the last
// frame are sent; the frame's texts go into the cells as characters.
#pragma once

#include <chafa.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/term/term_colour.h"
#include "display/term/term_layout.h"

/// Makes the canvas for the place's cells; the next frame is sent whole. The
/// terminal information (borrowed, not owned) names the sequences to use.
/// False when libchafa cannot make a canvas.
bool SetSymbolLayout(TermColours colours, const FramePlace& place, ChafaTermInfo* info);

/// Appends the rows (and the texts past the frame's edge) that differ from
/// the last frame sent.
void EncodeSymbols(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out);

/// Sends the whole frame next time, as after the screen was cleared.
void ForgetSymbolRows();

/// Frees the canvas.
void ReleaseSymbolLayout();
