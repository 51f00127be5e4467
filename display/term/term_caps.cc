#include "display/term/term_caps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "screen/framebuffer.h"
#include "screen/palette.h"

namespace {

// Assumed when the terminal reports no pixel size: the PC's own text cell.
constexpr int kDefaultCellWidth = 8;
constexpr int kDefaultCellHeight = 16;
// A terminal reports no more than this many attributes; a longer run is noise.
constexpr size_t kMaxReplyLength = 64;

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// One reply of the form ESC [ ? numbers final, where the numbers are separated
// by ';' and the final byte is 'c' (attributes) or 'S' (graphics).
struct Reply {
  enum Kind : uint8_t { kNone, kUnfinished, kAttributes, kGraphics };
  Kind kind;
  size_t length;
  std::vector<int> numbers;
};

// Reads the reply that may start at bytes[0], an ESC.
Reply ReadReply(const uint8_t* bytes, size_t length) {
  static const uint8_t kIntroducer[] = {0x1b, '[', '?'};
  const size_t compared = std::min(length, sizeof kIntroducer);
  if (std::memcmp(bytes, kIntroducer, compared) != 0) return {Reply::kNone, 0, {}};
  Reply reply = {Reply::kUnfinished, 0, {}};
  int value = 0;
  bool digits = false;
  for (size_t i = sizeof kIntroducer; i < length; ++i) {
    if (i >= kMaxReplyLength) return {Reply::kNone, 0, {}};
    const uint8_t byte = bytes[i];
    if (byte >= '0' && byte <= '9') {
      value = std::min(value * 10 + (byte - '0'), 100000);
      digits = true;
      continue;
    }
    if (byte != ';' && byte != 'c' && byte != 'S') return {Reply::kNone, 0, {}};
    reply.numbers.push_back(digits ? value : 0);
    value = 0;
    digits = false;
    if (byte == ';') continue;
    reply.kind = byte == 'c' ? Reply::kAttributes : Reply::kGraphics;
    reply.length = i + 1;
    return reply;
  }
  return length >= kMaxReplyLength ? Reply{Reply::kNone, 0, {}} : reply;
}

}  // namespace

const char* TermModeName(TermMode mode) {
  switch (mode) {
    case kTermSymbols:
      return "symbols";
    case kTermSixel:
      return "sixel";
    case kTermKitty:
      return "kitty";
    case kTermIterm2:
      return "iterm2";
  }
  return "symbols";
}

TermMode ChooseTermMode(const TermTraits& traits) {
  // The terminal's own word beats the database: it is the one thing a
  // multiplexer answers for itself, and xterm lists sixel only in its reply.
  if (traits.repliedSixel) return kTermSixel;
  // A multiplexer passes no kitty or iTerm2 images and drops sixel it did not
  // announce, whatever the outer terminal can do.
  if (traits.insideMultiplexer) return kTermSymbols;
  if (traits.databaseKitty) return kTermKitty;
  if (traits.databaseIterm2) return kTermIterm2;
  if (traits.databaseSixel) return kTermSixel;
  return kTermSymbols;
}

bool MultiplexerNamed(const char* term, const char* tmux) {
  if (tmux != nullptr && *tmux != '\0') return true;
  return StartsWith(term, "screen") || StartsWith(term, "tmux");
}

TermReplies SplitReplies(const uint8_t* bytes, size_t length, bool timeUp) {
  TermReplies replies = {false, false, false, 0, 0, {}};
  for (size_t i = 0; i < length;) {
    Reply reply = bytes[i] == 0x1b ? ReadReply(bytes + i, length - i) : Reply{Reply::kNone, 0, {}};
    switch (reply.kind) {
      case Reply::kNone:
        replies.keys.push_back(static_cast<char>(bytes[i]));
        ++i;
        continue;
      case Reply::kUnfinished:
        // Keys arrive whole, so the bytes' tail is the start of a reply; only
        // a lone ESC may be a key as well.
        if (!timeUp) {
          replies.unfinished = true;
        } else if (length - i == 1) {
          replies.keys.push_back('\x1b');
        }
        return replies;
      case Reply::kAttributes:
        replies.attributes = true;
        replies.sixel =
            std::find(reply.numbers.begin(), reply.numbers.end(), 4) != reply.numbers.end();
        break;
      case Reply::kGraphics:
        // Item 2 is the sixel geometry, status 0 success.
        if (reply.numbers.size() == 4 && reply.numbers[0] == 2 && reply.numbers[1] == 0) {
          replies.sixelMaxWidth = reply.numbers[2];
          replies.sixelMaxHeight = reply.numbers[3];
        }
        break;
    }
    i += reply.length;
  }
  return replies;
}

FramePlace FitFrame(TermMode mode, const TermSize& size, int maxWidth, int maxHeight) {
  FramePlace place = {};
  const int cols = std::max(size.cols, 1);
  const int rows = std::max(size.rows, 1);
  place.screenCols = cols;
  place.cellPixelWidth = size.pixelWidth / cols;
  place.cellPixelHeight = size.pixelHeight / rows;
  // A terminal that reports no pixels, or nonsense, gets the PC's cell.
  if (place.cellPixelWidth < 2 || place.cellPixelHeight < 2) {
    place.cellPixelWidth = kDefaultCellWidth;
    place.cellPixelHeight = kDefaultCellHeight;
  }
  const int cw = place.cellPixelWidth;
  const int ch = place.cellPixelHeight;

  if (mode == kTermSymbols) {
    // Widest 4:3 area in cells of cw x ch screen pixels.
    place.cols = std::min(cols, std::max(1, rows * ch * 4 / (3 * cw)));
    place.rows = std::clamp((place.cols * cw * 3 + 2 * ch) / (4 * ch), 1, rows);
    place.width = place.cols * cw;
    place.height = place.rows * ch;
    place.left = (cols - place.cols) / 2;
    place.top = (rows - place.rows) / 2;
    place.textReadable = false;
    return place;
  }

  // The bottom line stays free: an image that ended on it would scroll the
  // screen.
  const int usableRows = std::max(rows - 1, 1);
  int availWidth = cols * cw;
  int availHeight = usableRows * ch;
  if (maxWidth > 0) availWidth = std::min(availWidth, maxWidth);
  if (maxHeight > 0) availHeight = std::min(availHeight, maxHeight);
  const int scale = std::min(availWidth / kScreenWidth, availHeight / kScreenHeight);
  if (scale >= 1) {
    place.width = kScreenWidth * scale;
    place.height = kScreenHeight * scale;
  } else {
    // Below one screen pixel per frame pixel any size will do; an even unit
    // keeps the height a whole number of six-pixel sixel bands.
    int unit = std::min(availWidth / 4, availHeight / 3) / 2 * 2;
    unit = std::max(unit, 2);
    place.width = 4 * unit;
    place.height = 3 * unit;
  }
  place.cols = std::min((place.width + cw - 1) / cw, cols);
  place.rows = std::min((place.height + ch - 1) / ch, usableRows);
  place.left = (cols - place.cols) / 2;
  place.top = (usableRows - place.rows) / 2;
  place.textReadable = scale >= 1;
  return place;
}

std::vector<PlacedText> PlaceFrameTexts(const std::vector<FrameText>& texts,
                                        const FramePlace& place) {
  struct Pending {
    size_t index;
    int row;
  };
  std::vector<Pending> pending;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The row holding the middle of the 8-pixel-high text.
    int centre = std::clamp(texts[i].y + 4, 0, kScreenHeight - 1);
    pending.push_back({i, place.top + centre * place.rows / kScreenHeight});
  }
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Pending& a, const Pending& b) { return a.row < b.row; });
  // One text to a row: push crowded texts down, then back up from the bottom.
  const int bottom = place.top + place.rows - 1;
  for (size_t i = 1; i < pending.size(); ++i) {
    pending[i].row = std::max(pending[i].row, pending[i - 1].row + 1);
  }
  for (size_t i = pending.size(); i-- > 0;) {
    int limit = i + 1 < pending.size() ? pending[i + 1].row - 1 : bottom;
    pending[i].row = std::min(pending[i].row, limit);
  }

  std::vector<PlacedText> placed;
  for (const Pending& entry : pending) {
    if (entry.row < place.top) continue;  // more texts than rows
    const FrameText& text = texts[entry.index];
    int x = std::clamp(text.x, 0, kScreenWidth - 1);
    int col = place.left + x * place.cols / kScreenWidth;
    // Inside the frame the text keeps its spaces (they are its bar); past the
    // frame's edge only what is written.
    const size_t inside = static_cast<size_t>(place.left + place.cols - col);
    const size_t room =
        static_cast<size_t>(std::max(place.screenCols, place.left + place.cols) - col);
    std::string shown = text.text.substr(0, room);
    if (shown.size() > inside) {
      const size_t written = shown.find_last_not_of(' ');
      shown.resize(std::max(inside, written == std::string::npos ? 0 : written + 1));
    }
    placed.push_back({col, entry.row, shown, text.colour, text.background});
  }
  return placed;
}

uint8_t TextBackground(const uint8_t* frame, int x, int y, size_t length, uint8_t colour) {
  int counts[16] = {};
  const int x2 = std::min<int64_t>(kScreenWidth - 1, x + static_cast<int64_t>(length) * 8 - 1);
  for (int row = std::max(y, 0); row <= std::min(y + 7, kScreenHeight - 1); ++row) {
    for (int col = std::max(x, 0); col <= x2; ++col) {
      uint8_t pixel = frame[row * kScreenWidth + col] & 15;
      if (pixel != colour) ++counts[pixel];
    }
  }
  return static_cast<uint8_t>(std::max_element(counts, counts + 16) - counts);
}

int AnsiColourIndex(uint8_t colour) {
  // VGA numbers carry blue in bit 0 and red in bit 2; ANSI the other way round.
  return (colour & 8) | ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

namespace {

// The 256-colour table: the cube's six levels and the grey ramp's 24 (8, 18,
// ... 238).
constexpr int kCubeLevels[] = {0, 95, 135, 175, 215, 255};

int NearestCubeLevel(int component) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - component) < std::abs(kCubeLevels[best] - component)) best = i;
  }
  return best;
}

}  // namespace

int Table256Index(uint8_t colour) {
  const Rgb& rgb = kVgaPalette[colour & 15];
  const int r = NearestCubeLevel(rgb.r);
  const int g = NearestCubeLevel(rgb.g);
  const int b = NearestCubeLevel(rgb.b);
  const int cube = 16 + 36 * r + 6 * g + b;
  if (rgb.r != rgb.g || rgb.g != rgb.b) return cube;
  // A grey may lie nearer the ramp than the cube's diagonal.
  const int step = std::clamp((rgb.r - 8 + 5) / 10, 0, 23);
  const int ramp = 8 + 10 * step;
  return std::abs(ramp - rgb.r) < std::abs(kCubeLevels[r] - rgb.r) ? 232 + step : cube;
}

std::string SgrColour(uint8_t colour, bool background, TermColours colours) {
  const Rgb& rgb = kVgaPalette[colour & 15];
  std::string sgr = background ? "4" : "3";
  if (colours == kColoursDirect) {
    sgr +=
        "8;2;" + std::to_string(rgb.r) + ";" + std::to_string(rgb.g) + ";" + std::to_string(rgb.b);
  } else if (colours == kColours256) {
    sgr += "8;5;" + std::to_string(Table256Index(colour));
  } else {
    const int ansi = AnsiColourIndex(colour);
    sgr += std::to_string(ansi & 7);
    // Bright colours: bold for the text, which the Linux console shows bright
    // (it knows no 90-97); a bright background as 100-107 after the base
    // colour, which a terminal that does not know it keeps.
    if (ansi >= 8) sgr += background ? ";10" + std::to_string(ansi - 8) : ";1";
  }
  return sgr;
}

int ColourRank(uint8_t colour) {
  // The page's drawing order, last drawn first: the marker, the centre line,
  // the frame lines (and the file texts), the samples; then any other colour;
  // the bars' blue and grey; black.
  static const uint8_t kRank[16] = {0, 2, 12, 3, 13, 3, 3, 1, 3, 3, 3, 3, 3, 3, 15, 14};
  return kRank[colour & 15];
}

void ResampleFrame(const uint8_t* frame, int width, int height, uint8_t* out) {
  std::vector<int> firstColumn(static_cast<size_t>(width) + 1);
  for (int x = 0; x <= width; ++x) firstColumn[static_cast<size_t>(x)] = x * kScreenWidth / width;
  for (int y = 0; y < height; ++y) {
    const int top = y * kScreenHeight / height;
    const int bottom = std::max(top + 1, (y + 1) * kScreenHeight / height);
    uint8_t* target = out + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      const int left = firstColumn[static_cast<size_t>(x)];
      const int right = std::max(left + 1, firstColumn[static_cast<size_t>(x) + 1]);
      uint8_t best = frame[static_cast<size_t>(top) * kScreenWidth + left] & 15;
      for (int row = top; row < bottom; ++row) {
        const uint8_t* source = frame + static_cast<size_t>(row) * kScreenWidth;
        for (int col = left; col < right; ++col) {
          const uint8_t colour = source[col] & 15;
          if (ColourRank(colour) > ColourRank(best)) best = colour;
        }
      }
      target[x] = best;
    }
  }
}
