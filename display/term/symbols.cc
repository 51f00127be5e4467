#include "display/term/symbols.h"

#include <algorithm>
#include <string_view>

#include "display/term/term_text.h"
#include "screen/palette.h"
#include "screen/shrink.h"

namespace {

TermColours gColours = kColoursDirect;
FramePlace gPlace = {};
ChafaTermInfo* gInfo = nullptr;
ChafaCanvas* gCanvas = nullptr;
// libchafa works on 8x8 pixels a cell.
constexpr int kChafaCellPixels = 8;

// The frame at the canvas's pixel size.
std::vector<uint8_t> gSized;
// That frame as RGBA for libchafa; four bytes a pixel keep the row stride a
// multiple of 4, which 1.12 needs.
std::vector<uint8_t> gRgba;
// The bytes last sent for each row, to send only changed rows, and for the
// texts past the frame's right edge.
std::vector<std::string> gSentRows;
std::string gSentBeyond;

uint32_t PackedRgb(uint8_t colour) {
  const Rgb& rgb = kVgaPalette[colour & 15];
  return (uint32_t{rgb.r} << 16) | (uint32_t{rgb.g} << 8) | rgb.b;
}

long Distance(gint packed, uint8_t colour) {
  const Rgb& rgb = kVgaPalette[colour & 15];
  const long r = ((packed >> 16) & 0xFF) - rgb.r;
  const long g = ((packed >> 8) & 0xFF) - rgb.g;
  const long b = (packed & 0xFF) - rgb.b;
  return r * r + g * g + b * b;
}

// libchafa gives a cell's symbol the average colour of the pixels on either
// side of it, so a thin line in a cell of black comes out a dim grey-ish
// colour. Each side gets one of our colours instead: every colour in the cell
// goes to the side whose average it is nearer, and each side takes its most
// important colour (ColourRank).
void KeepOurColours(const uint8_t* sized, int width) {
  for (int y = 0; y < gPlace.rows; ++y) {
    for (int x = 0; x < gPlace.cols; ++x) {
      unsigned present = 0;
      for (int row = 0; row < kChafaCellPixels; ++row) {
        const uint8_t* pixel = sized + static_cast<size_t>(y * kChafaCellPixels + row) * width +
                               static_cast<size_t>(x) * kChafaCellPixels;
        for (int col = 0; col < kChafaCellPixels; ++col) present |= 1u << pixel[col];
      }
      gint fg = 0, bg = 0;
      chafa_canvas_get_colors_at(gCanvas, x, y, &fg, &bg);
      int sides[2] = {-1, -1};  // foreground, background
      for (uint8_t colour = 0; colour < 16; ++colour) {
        if (!(present & (1u << colour))) continue;
        int& side = sides[Distance(fg, colour) < Distance(bg, colour) ? 0 : 1];
        if (side < 0 || ColourRank(colour) > ColourRank(static_cast<uint8_t>(side))) side = colour;
      }
      if (sides[0] < 0) sides[0] = sides[1];
      if (sides[1] < 0) sides[1] = sides[0];
      chafa_canvas_set_colors_at(gCanvas, x, y,
                                 static_cast<gint>(PackedRgb(static_cast<uint8_t>(sides[0]))),
                                 static_cast<gint>(PackedRgb(static_cast<uint8_t>(sides[1]))));
    }
  }
}

void FillRgba(const uint8_t* frame, size_t pixels) {
  gRgba.resize(pixels * 4);
  uint8_t* pixel = gRgba.data();
  for (size_t i = 0; i < pixels; ++i, pixel += 4) {
    const Rgb& rgb = kVgaPalette[frame[i] & 15];
    pixel[0] = rgb.r;
    pixel[1] = rgb.g;
    pixel[2] = rgb.b;
    pixel[3] = 0xFF;
  }
}

}  // namespace

bool SetSymbolLayout(TermColours colours, const FramePlace& place, ChafaTermInfo* info) {
  ReleaseSymbolLayout();
  gColours = colours;
  gPlace = place;
  gInfo = info;
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  // Our 16 colours are drawn as they are: dithering would only speckle them.
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_cell_geometry(config, place.cellPixelWidth, place.cellPixelHeight);
  chafa_canvas_config_set_geometry(config, place.cols, place.rows);
  chafa_canvas_config_set_canvas_mode(config,
                                      colours == kColoursDirect ? CHAFA_CANVAS_MODE_TRUECOLOR
                                      : colours == kColours256  ? CHAFA_CANVAS_MODE_INDEXED_256
                                                                : CHAFA_CANVAS_MODE_INDEXED_16);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  // The Linux console's font has the half blocks but not the quarter ones.
  chafa_symbol_map_add_by_tags(
      symbols,
      colours == kColours16
          ? ChafaSymbolTags(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF)
          : ChafaSymbolTags(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_BLOCK));
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_symbol_map_unref(symbols);
  gCanvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  return gCanvas != nullptr;
}

void EncodeSymbols(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  if (gCanvas == nullptr) return;
  // libchafa gets the frame at its own pixel size, shrunk so that no thin line
  // is lost, rather than sampling it itself.
  const int width = gPlace.cols * kChafaCellPixels;
  const int height = gPlace.rows * kChafaCellPixels;
  gSized.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  ResampleFrame(frame, width, height, gSized.data());
  FillRgba(gSized.data(), gSized.size());
  chafa_canvas_draw_all_pixels(gCanvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, gRgba.data(), width, height,
                               width * 4);
  KeepOurColours(gSized.data(), width);
  // The texts go into the canvas as characters, so libchafa writes them in the
  // same colour form as the symbols around them; past the frame's edge they
  // are terminal text.
  std::string beyond;
  for (const PlacedText& text : PlaceFrameTexts(texts, gPlace)) {
    AppendTextBeyondFrame(text, gPlace, gColours, false, &beyond);
    const size_t inside =
        std::min(text.text.size(), static_cast<size_t>(gPlace.left + gPlace.cols - text.col));
    for (size_t i = 0; i < inside; ++i) {
      int x = text.col - gPlace.left + static_cast<int>(i);
      int y = text.row - gPlace.top;
      uint8_t byte = static_cast<uint8_t>(text.text[i]);
      chafa_canvas_set_char_at(gCanvas, x, y, byte >= 0x20 && byte < 0x7F ? byte : '?');
      chafa_canvas_set_colors_at(gCanvas, x, y, static_cast<gint>(PackedRgb(text.colour)),
                                 static_cast<gint>(PackedRgb(text.background)));
    }
  }
  GString* printed = chafa_canvas_print(gCanvas, gInfo);
  std::string_view rows(printed->str, printed->len);
  gSentRows.resize(static_cast<size_t>(gPlace.rows));
  for (int row = 0; row < gPlace.rows && !rows.empty(); ++row) {
    size_t end = rows.find('\n');
    std::string_view line = rows.substr(0, end);
    rows = end == std::string_view::npos ? std::string_view() : rows.substr(end + 1);
    // Each row is placed on its own: a line end would start at column 1.
    if (gSentRows[static_cast<size_t>(row)] == line) continue;
    gSentRows[static_cast<size_t>(row)].assign(line);
    AppendCursorTo(out, gPlace.left, gPlace.top + row);
    out->append(line);
  }
  g_string_free(printed, TRUE);
  if (beyond != gSentBeyond) {
    out->append(beyond);
    gSentBeyond = beyond;
  }
}

void ForgetSymbolRows() {
  gSentRows.clear();
  gSentBeyond.clear();
}

void ReleaseSymbolLayout() {
  if (gCanvas) chafa_canvas_unref(gCanvas);
  gCanvas = nullptr;
  ForgetSymbolRows();
}
