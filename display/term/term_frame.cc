#include "display/term/term_frame.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "screen/framebuffer.h"
#include "screen/palette.h"

namespace {

// The kitty protocol takes its payload in pieces of at most 4,096 bytes.
constexpr size_t kKittyChunk = 4096;
// The image id the kitty frame is shown under; each frame replaces it.
constexpr const char* kKittyImageId = "31";

TermMode gMode = kTermSymbols;
TermColours gColours = kColoursDirect;
FramePlace gPlace = {};
ChafaTermInfo* gInfo = nullptr;
ChafaCanvas* gCanvas = nullptr;
// libchafa works on 8x8 pixels a cell.
constexpr int kChafaCellPixels = 8;

// The frame at the size it is drawn at (sixel) or at the canvas's pixel size
// (block symbols).
std::vector<uint8_t> gSized;
// That frame as RGBA for libchafa; four bytes a pixel keep the row stride a
// multiple of 4, which 1.12 needs.
std::vector<uint8_t> gRgba;
// Block symbols: the bytes last sent for each row, to send only changed rows,
// and for the texts past the frame's right edge.
std::vector<std::string> gSentRows;
std::string gSentBeyond;

void AppendNumber(std::string* out, long value) {
  out->append(std::to_string(value));
}

void AppendCursorTo(std::string* out, int col, int row) {
  out->append("\x1b[");
  AppendNumber(out, row + 1);
  out->push_back(';');
  AppendNumber(out, col + 1);
  out->push_back('H');
}

uint32_t PackedRgb(uint8_t colour) {
  const Rgb& rgb = kVgaPalette[colour & 15];
  return (uint32_t{rgb.r} << 16) | (uint32_t{rgb.g} << 8) | rgb.b;
}

void AppendText(std::string* out, const PlacedText& text) {
  AppendCursorTo(out, text.col, text.row);
  out->append("\x1b[0;");
  out->append(SgrColour(text.colour, false, gColours));
  out->push_back(';');
  out->append(SgrColour(text.background, true, gColours));
  out->push_back('m');
  out->append(text.text);
  out->append("\x1b[0m");
}

// Past the frame's right edge the texts are terminal text in every mode; what
// an earlier, longer text left there is erased first. Only the part past the
// edge is written when the rest is in the frame already (whole is false).
void AppendBeyondFrame(const PlacedText& text, bool whole, std::string* out) {
  const int edge = gPlace.left + gPlace.cols;
  if (edge < gPlace.screenCols) {
    AppendCursorTo(out, edge, text.row);
    out->append("\x1b[0m\x1b[K");
  }
  if (whole) {
    AppendText(out, text);
    return;
  }
  const size_t inside = static_cast<size_t>(edge - text.col);
  if (text.text.size() <= inside) return;
  PlacedText tail = text;
  tail.col = edge;
  tail.text.erase(0, inside);
  AppendText(out, tail);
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
    AppendBeyondFrame(text, false, &beyond);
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

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::string& bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
    text.push_back(kBase64[(group >> 18) & 63]);
    text.push_back(kBase64[(group >> 12) & 63]);
    text.push_back(i + 1 < bytes.size() ? kBase64[(group >> 6) & 63] : '=');
    text.push_back(i + 2 < bytes.size() ? kBase64[group & 63] : '=');
  }
  return text;
}

void AppendBigEndian(std::string* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

void AppendPngChunk(std::string* out, const char* type, const std::string& data) {
  AppendBigEndian(out, static_cast<uint32_t>(data.size()));
  std::string body = type + data;
  out->append(body);
  AppendBigEndian(out, static_cast<uint32_t>(
                           crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// Where the image's own text is not legible, terminal text is laid over it.
// Where the texts are written as terminal text, the frame's own glyphs are
// wiped from under them first: drawn this small they only come out as noise
// in the cells around the terminal's letters.
const uint8_t* WithoutGlyphs(const uint8_t* frame, const std::vector<FrameText>& texts) {
  static std::vector<uint8_t> wiped(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  std::memcpy(wiped.data(), frame, wiped.size());
  for (const FrameText& text : texts) {
    const int64_t right = std::min<int64_t>(
        kScreenWidth - 1, text.x + static_cast<int64_t>(text.text.size()) * 8 - 1);
    for (int y = std::max(text.y, 0); y <= std::min(text.y + 7, kScreenHeight - 1); ++y) {
      for (int64_t x = std::max(text.x, 0); x <= right; ++x) {
        uint8_t& pixel = wiped[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
        if (pixel == text.colour) pixel = text.background;
      }
    }
  }
  return wiped.data();
}

void AppendTextsIfNeeded(const std::vector<FrameText>& texts, std::string* out) {
  if (gPlace.textReadable) return;
  for (const PlacedText& text : PlaceFrameTexts(texts, gPlace)) AppendBeyondFrame(text, true, out);
}

// Sixel colour registers 0-15 hold our palette, so colour numbers go out as
// register numbers. Sixel colours are percentages.
void AppendSixelPalette(std::string* out) {
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb& rgb = kVgaPalette[colour];
    out->push_back('#');
    AppendNumber(out, colour);
    out->append(";2");
    for (uint8_t component : {rgb.r, rgb.g, rgb.b}) {
      out->push_back(';');
      AppendNumber(out, (component * 100 + 127) / 255);
    }
  }
}

void AppendSixelRun(std::string* out, char sixel, int count) {
  if (count > 3) {
    out->push_back('!');
    AppendNumber(out, count);
    out->push_back(sixel);
  } else if (count > 0) {
    out->append(static_cast<size_t>(count), sixel);
  }
}

// Our own sixel encoder rather than libchafa's: 1.12 quantises to a palette of
// its own (white comes out at 93%) and uses more than the 16 colour registers
// a VT340 has. Here every frame pixel keeps its exact colour number; below a
// scale of 1 each image pixel takes the most important colour it covers.
void EncodeSixel(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  const int width = gPlace.width;
  const int height = gPlace.height;
  gSized.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  ResampleFrame(frame, width, height, gSized.data());
  AppendCursorTo(out, gPlace.left, gPlace.top);
  // P2=1: pixels left unpainted keep what is under them; every pixel is
  // painted anyway, black included.
  out->append("\x1bP0;1;0q\"1;1;");
  AppendNumber(out, width);
  out->push_back(';');
  AppendNumber(out, height);
  AppendSixelPalette(out);
  for (int top = 0; top < height; top += 6) {
    const int rows = std::min(6, height - top);
    const uint8_t* band = gSized.data() + static_cast<size_t>(top) * static_cast<size_t>(width);
    unsigned present = 0;
    for (size_t i = 0; i < static_cast<size_t>(rows) * static_cast<size_t>(width); ++i) {
      present |= 1u << band[i];
    }
    bool first = true;
    for (int colour = 0; colour < 16; ++colour) {
      if (!(present & (1u << colour))) continue;
      if (!first) out->push_back('$');
      first = false;
      out->push_back('#');
      AppendNumber(out, colour);
      char runSixel = 0;
      int run = 0;
      for (int x = 0; x < width; ++x) {
        int bits = 0;
        for (int row = 0; row < rows; ++row) {
          if (band[static_cast<size_t>(row) * static_cast<size_t>(width) + x] == colour) {
            bits |= 1 << row;
          }
        }
        const char sixel = static_cast<char>('?' + bits);
        if (sixel == runSixel) {
          ++run;
          continue;
        }
        AppendSixelRun(out, runSixel, run);
        runSixel = sixel;
        run = 1;
      }
      // A run of empty sixels at the end paints nothing and is left out.
      if (runSixel != '?') AppendSixelRun(out, runSixel, run);
    }
    out->push_back('-');
  }
  out->append("\x1b\\");
  AppendTextsIfNeeded(texts, out);
}

// The image for kitty and iTerm2, at the size it is shown at: the terminal
// never scales it, so no thin line is lost and the shape stays exact.
std::string PlacedImagePng(const uint8_t* frame) {
  gSized.resize(static_cast<size_t>(gPlace.width) * static_cast<size_t>(gPlace.height));
  ResampleFrame(frame, gPlace.width, gPlace.height, gSized.data());
  return EncodeImagePng(gSized.data(), gPlace.width, gPlace.height);
}

void EncodeKitty(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  const bool textsAbove = !gPlace.textReadable;
  std::string payload = Base64(PlacedImagePng(frame));
  AppendCursorTo(out, gPlace.left, gPlace.top);
  out->append("\x1b_Ga=d,d=I,i=");
  out->append(kKittyImageId);
  out->append(",q=2\x1b\\");
  for (size_t offset = 0; offset < payload.size(); offset += kKittyChunk) {
    bool last = offset + kKittyChunk >= payload.size();
    out->append("\x1b_G");
    if (offset == 0) {
      // q=2: the terminal answers nothing, so no reply can mix with the keys.
      out->append("a=T,f=100,C=1,q=2,i=");
      out->append(kKittyImageId);
      // Text laid over a small frame must stay above it.
      if (textsAbove) out->append(",z=-1");
      out->push_back(',');
    }
    out->append(last ? "m=0;" : "m=1;");
    out->append(payload, offset, kKittyChunk);
    out->append("\x1b\\");
  }
  AppendTextsIfNeeded(texts, out);
}

void EncodeIterm2(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  std::string png = PlacedImagePng(frame);
  AppendCursorTo(out, gPlace.left, gPlace.top);
  out->append("\x1b]1337;File=inline=1;size=");
  AppendNumber(out, static_cast<long>(png.size()));
  // In pixels: on a HiDPI screen iTerm2 would otherwise show it at half size.
  out->append(";width=");
  AppendNumber(out, gPlace.width);
  out->append("px;height=");
  AppendNumber(out, gPlace.height);
  out->append("px:");
  out->append(Base64(png));
  out->append("\a");
  AppendTextsIfNeeded(texts, out);
}

}  // namespace

bool SetTermLayout(TermMode mode, TermColours colours, const FramePlace& place,
                   ChafaTermInfo* info) {
  ReleaseTermLayout();
  gMode = mode;
  gColours = colours;
  gPlace = place;
  gInfo = info;
  if (mode != kTermSymbols) return true;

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

void EncodeTermFrame(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  if (!gPlace.textReadable) frame = WithoutGlyphs(frame, texts);
  switch (gMode) {
    case kTermSymbols:
      EncodeSymbols(frame, texts, out);
      return;
    case kTermSixel:
      EncodeSixel(frame, texts, out);
      return;
    case kTermKitty:
      EncodeKitty(frame, texts, out);
      return;
    case kTermIterm2:
      EncodeIterm2(frame, texts, out);
      return;
  }
}

void ForgetTermScreen() {
  gSentRows.clear();
  gSentBeyond.clear();
}

void ReleaseTermLayout() {
  if (gCanvas) chafa_canvas_unref(gCanvas);
  gCanvas = nullptr;
  ForgetTermScreen();
}

std::string EncodeImagePng(const uint8_t* pixels, int width, int height) {
  const size_t rowBytes = 1 + (static_cast<size_t>(width) + 1) / 2;  // filter, two pixels a byte
  std::string raw(rowBytes * static_cast<size_t>(height), '\0');
  for (int y = 0; y < height; ++y) {
    char* row = raw.data() + static_cast<size_t>(y) * rowBytes;
    const uint8_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    // A row like the one above is the "Up" filter over zeros, which costs
    // deflate nothing: a scaled frame repeats every row.
    if (y > 0 && std::memcmp(source, source - width, static_cast<size_t>(width)) == 0) {
      row[0] = 2;
      continue;
    }
    for (int x = 0; x < width; ++x) {
      uint8_t colour = source[x] & 15;
      row[1 + x / 2] = static_cast<char>(row[1 + x / 2] | (x % 2 == 0 ? colour << 4 : colour));
    }
  }
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef*>(raw.data()), raw.size(), Z_BEST_SPEED);
  packed.resize(packedSize);

  std::string header;
  AppendBigEndian(&header, static_cast<uint32_t>(width));
  AppendBigEndian(&header, static_cast<uint32_t>(height));
  header.append({4, 3, 0, 0, 0});  // 4 bits, paletted, deflate, no filter set, no interlace
  std::string palette;
  for (const Rgb& rgb : kVgaPalette)
    palette.append({static_cast<char>(rgb.r), static_cast<char>(rgb.g), static_cast<char>(rgb.b)});
  std::string png("\x89PNG\r\n\x1a\n", 8);
  AppendPngChunk(&png, "IHDR", header);
  AppendPngChunk(&png, "PLTE", palette);
  AppendPngChunk(&png, "IDAT", packed);
  AppendPngChunk(&png, "IEND", "");
  return png;
}
