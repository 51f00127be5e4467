#include "display/term/term_frame.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "display/term/symbols.h"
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
// Block symbols: the cells last sent.
std::optional<SymbolScreen> gSymbols;

// The frame at the size it is drawn at (the image modes).
std::vector<uint8_t> gSized;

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

// Past the frame's right edge the texts are terminal text; what an earlier,
// longer text left there is erased first.
void AppendBeyondFrame(const PlacedText& text, std::string* out) {
  const int edge = gPlace.left + gPlace.cols;
  if (edge < gPlace.screenCols) {
    AppendCursorTo(out, edge, text.row);
    out->append("\x1b[0m\x1b[K");
  }
  AppendText(out, text);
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
  for (const PlacedText& text : PlaceFrameTexts(texts, gPlace)) AppendBeyondFrame(text, out);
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

void SetTermLayout(TermMode mode, TermColours colours, const FramePlace& place) {
  ReleaseTermLayout();
  gMode = mode;
  gColours = colours;
  gPlace = place;
  if (mode == kTermSymbols) gSymbols.emplace(place, colours);
}

void EncodeTermFrame(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  if (!gPlace.textReadable) frame = WithoutGlyphs(frame, texts);
  switch (gMode) {
    case kTermSymbols:
      gSymbols->Encode(frame, texts, out);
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
  if (gSymbols) gSymbols->Forget();
}

void ReleaseTermLayout() {
  gSymbols.reset();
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
