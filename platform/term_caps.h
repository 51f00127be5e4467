// What a terminal can show and where the frame goes on it: reading the
// terminal's device-attributes reply, choosing how to draw, and fitting the
// 640x480 frame and its texts into the terminal's cells. No input or output
// happens here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// How the frame is drawn in the terminal.
enum TermMode : uint8_t {
  kTermSymbols,  // Unicode block symbols in colour, for any terminal
  kTermSixel,    // sixel graphics
  kTermKitty,    // the kitty graphics protocol, PNG data
  kTermIterm2,   // iTerm2's inline images, PNG data
};

/// The mode's name, for benchmarks and messages.
const char* TermModeName(TermMode mode);

/// What is known about the terminal before the first frame.
struct TermTraits {
  bool databaseSixel;      // the terminal database lists sixel for this terminal
  bool databaseKitty;      // ... the kitty graphics protocol
  bool databaseIterm2;     // ... iTerm2 inline images
  bool repliedSixel;       // the terminal's own reply lists sixel (attribute 4)
  bool insideMultiplexer;  // tmux or screen sits between us and the terminal
};

/// The best mode for the terminal.
TermMode ChooseTermMode(const TermTraits& traits);

/// True when TERM or TMUX say a multiplexer (tmux, screen) is in between.
/// Either may be nullptr.
bool MultiplexerNamed(const char* term, const char* tmux);

/// Where a device-attributes reply (ESC [ ? attributes c) sits in the bytes read
/// from the terminal.
struct AttributesReply {
  enum Kind : uint8_t {
    kAbsent,    // no reply starts in the bytes
    kPartial,   // the bytes end in the start of a reply: read more
    kComplete,  // a whole reply at [start, start + length)
  };
  Kind kind;
  size_t start;
  size_t length;
  bool sixel;  // attribute 4 is listed
};

/// Finds the first device-attributes reply in the bytes; bytes around it are
/// keys typed meanwhile.
AttributesReply FindAttributesReply(const uint8_t* bytes, size_t length);

/// The terminal's size as TIOCGWINSZ reports it; pixel sizes are 0 when the
/// terminal reports none.
struct TermSize {
  int cols, rows;
  int pixelWidth, pixelHeight;
};

/// Where the frame is drawn: its cells and, in the pixel modes, its size.
struct FramePlace {
  int left, top;        // first cell column and row (from 0)
  int cols, rows;       // cells covered
  int width, height;    // the image's size in screen pixels (pixel modes)
  int cellPixelWidth;   // screen pixels per cell, reported or assumed
  int cellPixelHeight;  //
  bool textReadable;    // the frame's own 8x8 text is legible at this size
};

/// Fits the frame into the terminal, keeping its 4:3 shape. In the pixel modes
/// a scale of one frame pixel to one or more screen pixels is a whole number,
/// so the frame is drawn exactly.
FramePlace FitFrame(TermMode mode, const TermSize& size);

/// A text of the frame placed in the terminal's cells.
struct PlacedText {
  int col, row;  // first cell (from 0)
  std::string text;
  uint8_t colour;      // colour number of the text
  uint8_t background;  // colour number under it in the frame
};

/// One text as drawn in the frame: its first cell's top-left pixel, its colour
/// and the colour number under it.
struct FrameText {
  int x, y;
  std::string text;
  uint8_t colour;
  uint8_t background;
};

/// Puts the frame's texts into the cells covering them, one character to a
/// cell and cut at the frame's right edge. Texts that would share a row are
/// moved to the nearest free row inside the frame, keeping their order.
std::vector<PlacedText> PlaceFrameTexts(const std::vector<FrameText>& texts,
                                        const FramePlace& place);

/// The colour number under a text's cells: the commonest colour in them that
/// is not the text's own.
uint8_t TextBackground(const uint8_t* frame, int x, int y, size_t length, uint8_t colour);

/// The ANSI colour index (0-15) showing a VGA colour number.
int AnsiColourIndex(uint8_t colour);
