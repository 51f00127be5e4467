#include "platform/term_caps.h"

#include <algorithm>
#include <cstring>

#include "platform/framebuffer.h"

namespace {

// Assumed when the terminal reports no pixel size: the PC's own text cell.
constexpr int kDefaultCellWidth = 8;
constexpr int kDefaultCellHeight = 16;
// A terminal reports no more than this many attributes; a longer run is noise.
constexpr size_t kMaxReplyLength = 64;

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Reads the attributes of a reply whose "ESC [ ?" is at bytes[0..2].
AttributesReply ReadAttributes(const uint8_t* bytes, size_t length) {
  bool sixel = false;
  int value = 0;
  bool digits = false;
  for (size_t i = 3; i < length && i < kMaxReplyLength; ++i) {
    uint8_t byte = bytes[i];
    if (byte >= '0' && byte <= '9') {
      value = std::min(value * 10 + (byte - '0'), 100000);
      digits = true;
    } else if (byte == ';' || byte == 'c') {
      if (digits && value == 4) sixel = true;
      value = 0;
      digits = false;
      if (byte == 'c') return {AttributesReply::kComplete, 0, i + 1, sixel};
    } else {
      return {AttributesReply::kAbsent, 0, 0, false};
    }
  }
  if (length >= kMaxReplyLength) return {AttributesReply::kAbsent, 0, 0, false};
  return {AttributesReply::kPartial, 0, 0, false};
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

AttributesReply FindAttributesReply(const uint8_t* bytes, size_t length) {
  static const uint8_t kIntroducer[] = {0x1b, '[', '?'};
  for (size_t start = 0; start < length; ++start) {
    if (bytes[start] != 0x1b) continue;
    size_t rest = length - start;
    size_t compared = std::min(rest, sizeof kIntroducer);
    if (std::memcmp(bytes + start, kIntroducer, compared) != 0) continue;
    if (rest < sizeof kIntroducer) return {AttributesReply::kPartial, start, 0, false};
    AttributesReply reply = ReadAttributes(bytes + start, rest);
    if (reply.kind == AttributesReply::kAbsent) continue;
    reply.start = start;
    return reply;
  }
  return {AttributesReply::kAbsent, 0, 0, false};
}

FramePlace FitFrame(TermMode mode, const TermSize& size) {
  FramePlace place = {};
  const int cols = std::max(size.cols, 1);
  const int rows = std::max(size.rows, 1);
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
  const int availWidth = cols * cw;
  const int availHeight = usableRows * ch;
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
    size_t room = static_cast<size_t>(place.left + place.cols - col);
    placed.push_back({col, entry.row, text.text.substr(0, room), text.colour, text.background});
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
