#include "platform/term_frame.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/framebuffer.h"
#include "platform/palette.h"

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
// The frame as RGBA for libchafa; a 2,560-byte row stride, which 1.12 needs to
// be a multiple of 4.
std::vector<uint8_t> gRgba(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
// Block symbols: the bytes last sent for each row, to send only changed rows.
std::vector<std::string> gSentRows;
// Sixel: the colour numbers of one six-row band of the image.
std::vector<uint8_t> gSixelBand;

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

// The 256-colour table's cube has levels 0, 95, 135, 175, 215, 255: 55h and
// AAh land on 95 and 175.
int CubeLevel(uint8_t component) {
  return component == 0 ? 0 : (component + 50) / 40 - 1;
}

void AppendColour(std::string* out, uint8_t colour, bool background) {
  const Rgb& rgb = kVgaPalette[colour & 15];
  out->append(background ? "4" : "3");
  if (gColours == kColoursDirect) {
    out->append("8;2;");
    AppendNumber(out, rgb.r);
    out->push_back(';');
    AppendNumber(out, rgb.g);
    out->push_back(';');
    AppendNumber(out, rgb.b);
  } else if (gColours == kColours256) {
    out->append("8;5;");
    AppendNumber(out, 16 + 36 * CubeLevel(rgb.r) + 6 * CubeLevel(rgb.g) + CubeLevel(rgb.b));
  } else {
    int ansi = AnsiColourIndex(colour);
    // Bright colours as bold plus the base colour: the Linux console knows no
    // 90-97.
    if (ansi >= 8 && !background)
      out->append(std::to_string(ansi - 8) + ";1");
    else
      AppendNumber(out, ansi & 7);
  }
}

void AppendText(std::string* out, const PlacedText& text) {
  AppendCursorTo(out, text.col, text.row);
  out->append("\x1b[0;");
  AppendColour(out, text.colour, false);
  out->push_back(';');
  AppendColour(out, text.background, true);
  out->push_back('m');
  out->append(text.text);
  out->append("\x1b[0m");
}

void FillRgba(const uint8_t* frame) {
  uint8_t* pixel = gRgba.data();
  for (size_t i = 0; i < static_cast<size_t>(kScreenWidth) * kScreenHeight; ++i, pixel += 4) {
    const Rgb& rgb = kVgaPalette[frame[i] & 15];
    pixel[0] = rgb.r;
    pixel[1] = rgb.g;
    pixel[2] = rgb.b;
    pixel[3] = 0xFF;
  }
}

void EncodeSymbols(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  FillRgba(frame);
  chafa_canvas_draw_all_pixels(gCanvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, gRgba.data(), kScreenWidth,
                               kScreenHeight, kScreenWidth * 4);
  // The texts go into the canvas as characters, so libchafa writes them in the
  // same colour form as the symbols around them.
  for (const PlacedText& text : PlaceFrameTexts(texts, gPlace)) {
    for (size_t i = 0; i < text.text.size(); ++i) {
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
  for (const PlacedText& text : PlaceFrameTexts(texts, gPlace)) AppendText(out, text);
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
// scale of 1 the nearest frame pixel is taken.
void EncodeSixel(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  const int width = gPlace.width;
  const int height = gPlace.height;
  std::vector<uint8_t>& band = gSixelBand;
  band.resize(static_cast<size_t>(width) * 6);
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
    unsigned present = 0;
    for (int row = 0; row < rows; ++row) {
      const uint8_t* source = frame + (top + row) * kScreenHeight / height * kScreenWidth;
      uint8_t* target = band.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
      for (int x = 0; x < width; ++x) {
        target[x] = source[x * kScreenWidth / width] & 15;
        present |= 1u << target[x];
      }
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

void EncodeKitty(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  // Below one screen pixel per frame pixel the terminal scales the frame into
  // the cells; otherwise the PNG already has the size it is shown at.
  const bool scaled = gPlace.textReadable;
  std::string payload = Base64(EncodeFramePng(frame, scaled ? gPlace.width / kScreenWidth : 1));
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
      if (!scaled) {
        out->append(",z=-1,c=");
        AppendNumber(out, gPlace.cols);
        out->append(",r=");
        AppendNumber(out, gPlace.rows);
      }
      out->push_back(',');
    }
    out->append(last ? "m=0;" : "m=1;");
    out->append(payload, offset, kKittyChunk);
    out->append("\x1b\\");
  }
  AppendTextsIfNeeded(texts, out);
}

void EncodeIterm2(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  const bool scaled = gPlace.textReadable;
  std::string png = EncodeFramePng(frame, scaled ? gPlace.width / kScreenWidth : 1);
  AppendCursorTo(out, gPlace.left, gPlace.top);
  out->append("\x1b]1337;File=inline=1;size=");
  AppendNumber(out, static_cast<long>(png.size()));
  if (!scaled) {
    out->append(";width=");
    AppendNumber(out, gPlace.cols);
    out->append(";height=");
    AppendNumber(out, gPlace.rows);
  }
  out->append(":");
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
}

void ReleaseTermLayout() {
  if (gCanvas) chafa_canvas_unref(gCanvas);
  gCanvas = nullptr;
  gSentRows.clear();
}

std::string EncodeFramePng(const uint8_t* frame, int scale) {
  scale = std::max(scale, 1);
  const uint32_t width = static_cast<uint32_t>(kScreenWidth * scale);
  const uint32_t height = static_cast<uint32_t>(kScreenHeight * scale);
  const size_t rowBytes = 1 + (width + 1) / 2;  // filter byte, then two pixels a byte
  std::string raw(rowBytes * height, '\0');
  for (uint32_t y = 0; y < height; ++y) {
    char* row = raw.data() + y * rowBytes;
    // A repeated row is the "Up" filter over zeros, which costs deflate nothing.
    if (y % static_cast<uint32_t>(scale) != 0) {
      row[0] = 2;
      continue;
    }
    const uint8_t* source = frame + (y / static_cast<uint32_t>(scale)) * kScreenWidth;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t colour = source[x / static_cast<uint32_t>(scale)] & 15;
      row[1 + x / 2] = static_cast<char>(row[1 + x / 2] | (x % 2 == 0 ? colour << 4 : colour));
    }
  }
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef*>(raw.data()), raw.size(), Z_BEST_SPEED);
  packed.resize(packedSize);

  std::string header;
  AppendBigEndian(&header, width);
  AppendBigEndian(&header, height);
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
