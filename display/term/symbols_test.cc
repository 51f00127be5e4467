#include "display/term/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/term/term_encode.h"
#include "screen/framebuffer.h"
#include "screen/palette.h"

namespace {

// What a terminal shows after reading the bytes: the character and the
// colour numbers of every cell. Understands what the encoder may send: cursor
// moves, SGR colours in 24-bit form, erasing to the line's end, UTF-8 text.
struct Cell {
  char32_t symbol = U' ';
  int colour = 0, background = 0;
};

class TermScreen {
 public:
  TermScreen(int width, int height) : cols(width), rows(height), cells(width * height) {}

  // Reads the bytes; false, with the reason in error, on anything unknown.
  bool Read(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const uint8_t byte = static_cast<uint8_t>(bytes[i]);
      if (byte == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return Fail("ESC without [", i);
        size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
        if (end >= bytes.size()) return Fail("unended sequence", i);
        if (!Control(bytes.substr(i + 2, end - i - 2), bytes[end])) return Fail(error, i);
        i = end + 1;
        continue;
      }
      char32_t symbol = byte;
      int more = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : byte >= 0xc0 ? 1 : 0;
      if (more > 0) symbol = byte & (0x3f >> more);
      if (i + more >= bytes.size()) return Fail("cut character", i);
      for (int k = 1; k <= more; ++k) symbol = symbol << 6 | (bytes[i + k] & 0x3f);
      if (symbol < 0x20) return Fail("control byte", i);
      if (cursorCol >= cols || cursorRow >= rows) return Fail("past the screen", i);
      cells[cursorRow * cols + cursorCol] = {symbol, penColour, penBackground};
      ++cursorCol;
      i += 1 + more;
    }
    return true;
  }

  const Cell& At(int col, int row) const { return cells[row * cols + col]; }

  // The colour number of a pixel of a cell drawn in 8x8 pixels; -1 for a
  // symbol no block element.
  int Pixel(int col, int row, int x, int y) const {
    const Cell& cell = At(col, row);
    const int set = Covers(cell.symbol, x, y);
    return set < 0 ? -1 : set ? cell.colour : cell.background;
  }

  std::string error;

 private:
  bool Fail(const std::string& why, size_t at) {
    error = why + " at byte " + std::to_string(at);
    return false;
  }

  bool Control(const std::string& parameters, char final) {
    std::vector<int> numbers = {0};
    for (char c : parameters) {
      if (c == ';') {
        numbers.push_back(0);
      } else if (c >= '0' && c <= '9') {
        numbers.back() = numbers.back() * 10 + (c - '0');
      } else {
        error = "parameter " + parameters;
        return false;
      }
    }
    if (final == 'H') {
      cursorRow = std::max(numbers[0], 1) - 1;
      cursorCol = numbers.size() > 1 ? std::max(numbers[1], 1) - 1 : 0;
      return true;
    }
    if (final == 'K' && parameters.empty()) {
      for (int col = cursorCol; col < cols; ++col) cells[cursorRow * cols + col] = {U' ', 0, 0};
      return true;
    }
    if (final != 'm') {
      error = std::string("sequence ") + final;
      return false;
    }
    for (size_t k = 0; k < numbers.size(); ++k) {
      if (numbers[k] == 0) {
        penColour = penBackground = 0;
      } else if ((numbers[k] == 38 || numbers[k] == 48) && k + 4 < numbers.size() &&
                 numbers[k + 1] == 2) {
        const int colour = VgaColour(numbers[k + 2], numbers[k + 3], numbers[k + 4]);
        if (colour < 0) {
          error = "no VGA colour";
          return false;
        }
        (numbers[k] == 38 ? penColour : penBackground) = colour;
        k += 4;
      } else {
        error = "SGR " + parameters;
        return false;
      }
    }
    return true;
  }

  static int VgaColour(int r, int g, int b) {
    for (int colour = 0; colour < 16; ++colour) {
      const Rgb& rgb = kVgaPalette[colour];
      if (rgb.r == r && rgb.g == g && rgb.b == b) return colour;
    }
    return -1;
  }

  // Whether a block element sets the pixel (x, y) of its 8x8 cell.
  static int Covers(char32_t symbol, int x, int y) {
    const bool left = x < 4, top = y < 4;
    if (symbol == U' ') return 0;
    if (symbol == U'\u2580') return top;
    if (symbol >= U'\u2581' && symbol <= U'\u2588') return y >= 8 - int(symbol - U'\u2580');
    if (symbol >= U'\u2589' && symbol <= U'\u258f') return x < 8 - int(symbol - U'\u2588');
    switch (symbol) {
      case U'\u2590':
        return !left;
      case U'\u2594':
        return y == 0;
      case U'\u2595':
        return x == 7;
      case U'\u2596':
        return left && !top;
      case U'\u2597':
        return !left && !top;
      case U'\u2598':
        return left && top;
      case U'\u2599':
        return left || !top;
      case U'\u259a':
        return left == top;
      case U'\u259b':
        return left || top;
      case U'\u259c':
        return !left || top;
      case U'\u259d':
        return !left && top;
      case U'\u259e':
        return left != top;
      case U'\u259f':
        return !left || !top;
      default:
        return -1;
    }
  }

  int cols, rows;
  std::vector<Cell> cells;
  int cursorCol = 0, cursorRow = 0;
  int penColour = 0, penBackground = 0;
};

void Fill(std::vector<uint8_t>& frame, int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) frame[y * kScreenWidth + x] = colour;
}

// Every cell of this frame is one block element in two of its colours: full
// cells, a one-pixel line along a cell's top and one down a cell's right
// side, a half, a quadrant, a cell of two bright colours.
std::vector<uint8_t> BlockFrame(int lineY) {
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  Fill(frame, 0, 16, 639, 31, 1);
  Fill(frame, 0, lineY, 639, lineY, 15);
  Fill(frame, 103, 64, 103, 127, 14);
  Fill(frame, 200, 200, 203, 207, 2);
  Fill(frame, 304, 304, 307, 307, 4);
  Fill(frame, 320, 240, 327, 243, 12);
  Fill(frame, 320, 244, 327, 247, 9);
  Fill(frame, 472, 400, 639, 407, 1);  // the bar under the text
  return frame;
}

// Terminal cells of 8x8 pixels, so the symbols' canvas is the frame itself;
// ten columns either side of it.
class SymbolsTest : public testing::Test {
 protected:
  void SetUp() override {
    info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    place = FitFrame(kTermSymbols, {100, 60, 800, 480});
    ASSERT_EQ(place.left, 10);
    ASSERT_EQ(place.cols, 80);
    ASSERT_EQ(place.rows, 60);
    ASSERT_TRUE(SetTermLayout(kTermSymbols, kColoursDirect, place, info));
  }
  void TearDown() override {
    ReleaseTermLayout();
    chafa_term_info_unref(info);
  }

  // Sends the frame and checks every pixel the screen shows against it, and
  // the text's cells.
  void ExpectShown(const std::vector<uint8_t>& frame, const std::vector<FrameText>& texts) {
    std::string out;
    EncodeTermFrame(frame.data(), texts, &out);
    ASSERT_TRUE(screen.Read(out)) << screen.error;
    int differing = 0;
    for (int row = 0; row < place.rows; ++row) {
      for (int col = 0; col < place.cols; ++col) {
        if (row == 50 && col >= 75) continue;  // the text's cells
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; ++x) {
            const int want = frame[(row * 8 + y) * kScreenWidth + col * 8 + x];
            const int got = screen.Pixel(place.left + col, row, x, y);
            if (got != want && differing++ < 5) {
              ADD_FAILURE() << "cell " << col << "," << row << " pixel " << x << "," << y
                            << ": shown " << got << ", drawn " << want;
            }
          }
        }
      }
    }
    // The text inside the frame and past its right edge, white on the bar.
    const std::string shown = "Hello world";
    for (size_t i = 0; i < shown.size(); ++i) {
      const Cell& cell = screen.At(85 + static_cast<int>(i), 50);
      EXPECT_EQ(cell.symbol, static_cast<char32_t>(shown[i])) << i;
      EXPECT_EQ(cell.colour, 15) << i;
      EXPECT_EQ(cell.background, 1) << i;
    }
  }

  ChafaTermInfo* info = nullptr;
  FramePlace place = {};
  TermScreen screen{100, 60};
};

TEST_F(SymbolsTest, EveryCellShowsItsPixelsAndTheTextItsLetters) {
  const std::vector<FrameText> texts = {{600, 400, "Hello world", 15, 1}};
  ExpectShown(BlockFrame(40), texts);
  // The next frame sends only the changed row; the screen shows it whole.
  ExpectShown(BlockFrame(47), texts);
}

}  // namespace
