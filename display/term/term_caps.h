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

/// What the terminal answered to the queries sent at open: its device
/// attributes (ESC [ ? attributes c) and the largest sixel image it shows
/// (XTSMGRAPHICS, ESC [ ? 2 ; 0 ; width ; height S). The answers arrive among
/// the keys typed meanwhile and are cut out of them.
struct TermReplies {
  bool attributes;     // the whole attributes reply has been read
  bool sixel;          // ... and lists sixel (attribute 4)
  bool unfinished;     // the bytes end inside a reply: read on
  int sixelMaxWidth;   // the largest sixel image, 0 when not reported
  int sixelMaxHeight;  //
  std::string keys;    // the other bytes, in order
};

/// Splits the bytes read from the terminal into replies and keys. When no more
/// bytes will be read (timeUp), a lone ESC at the end is an Esc key; any other
/// unfinished reply is dropped.
TermReplies SplitReplies(const uint8_t* bytes, size_t length, bool timeUp);

/// Assumed when the terminal does not say how large a sixel image may be:
/// xterm's default limit.
constexpr int kAssumedSixelMax = 1000;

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
  int screenCols;       // the terminal's width in cells
};

/// Fits the frame into the terminal, keeping its 4:3 shape. In the pixel modes
/// a scale of one frame pixel to one or more screen pixels is a whole number,
/// so the frame is drawn exactly. An image is no larger than maxWidth x
/// maxHeight screen pixels where those are not 0.
FramePlace FitFrame(TermMode mode, const TermSize& size, int maxWidth = 0, int maxHeight = 0);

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
/// cell. A text runs on past the frame's right edge, up to the terminal's,
/// without its trailing spaces there. Texts that would share a row are
/// moved to the nearest free row inside the frame, keeping their order.
std::vector<PlacedText> PlaceFrameTexts(const std::vector<FrameText>& texts,
                                        const FramePlace& place);

/// The colour number under a text's cells: the commonest colour in them that
/// is not the text's own.
uint8_t TextBackground(const uint8_t* frame, int x, int y, size_t length, uint8_t colour);

/// The ANSI colour index (0-15) showing a VGA colour number.
int AnsiColourIndex(uint8_t colour);

/// The colours the terminal's text can take.
enum TermColours : uint8_t {
  kColoursDirect,  // 24-bit colour
  kColours256,     // the 256-colour table
  kColours16,      // the 16 ANSI colours only (the Linux console)
};

/// The entry of the 256-colour table nearest to a VGA colour number: the
/// colour cube (levels 0, 95, 135, 175, 215, 255) or the grey ramp.
int Table256Index(uint8_t colour);

/// The SGR parameters that set a VGA colour number as the text's colour or
/// its background, e.g. "38;2;255;255;85".
std::string SgrColour(uint8_t colour, bool background, TermColours colours);

/// How much a colour number matters when pixels are merged: the more, the
/// later the page draws it (the marker most, black least).
int ColourRank(uint8_t colour);

/// The frame resampled to width x height: each target pixel takes the most
/// important colour among the frame pixels it covers, so that no thin line is
/// lost when it shrinks (marker, centre line, frame lines, samples, before the
/// bars and black). Larger sizes repeat pixels.
void ResampleFrame(const uint8_t* frame, int width, int height, uint8_t* out);
