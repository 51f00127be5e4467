// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_text.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "screen/shown_text.h"

namespace {

void AppendText(const PlacedText& text, TermColours colours, ShownAs shownAs, bool withBackground,
                std::string* out) {
  AppendCursorTo(out, text.col, text.row);
  out->append("\x1b[0;");
  out->append(SgrColour(text.colour, false, colours));
  if (withBackground) {
    out->push_back(';');
    out->append(SgrColour(text.background, true, colours));
  }
  out->push_back('m');
  // One cell per character, as the frame's font draws the text: the cells stay
  // where the frame has them, and a text cut at the frame's edge is never cut
  // inside a character.
  out->append(CellsText(text.text, shownAs));
  out->append("\x1b[0m");
}

// Past the frame's right edge the texts are terminal text in every mode; what
// an earlier, longer text left there is erased first.
void AppendTextBeyondFrame(const PlacedText& text, const FramePlace& place, TermColours colours,
                           ShownAs shownAs, bool whole, std::string* out) {
  const int edge = place.left + place.cols;
  if (edge < place.screenCols) {
    AppendCursorTo(out, edge, text.row);
    out->append("\x1b[0m\x1b[K");
  }
  if (whole) {
    AppendText(text, colours, shownAs, true, out);
    return;
  }
  const size_t inside = static_cast<size_t>(edge - text.col);
  if (text.text.size() <= inside) return;
  PlacedText tail = text;
  tail.col = edge;
  tail.text.erase(0, inside);
  AppendText(tail, colours, shownAs, true, out);
}

}  // namespace

bool Utf8Locale(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* name = "";
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // The codeset follows the dot: "en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro".
  const char* codeset = std::strchr(name, '.');
  if (codeset == nullptr) return false;
  ++codeset;
  const size_t length = std::strcspn(codeset, "@");
  return (length == 5 && strncasecmp(codeset, "utf-8", 5) == 0) ||
         (length == 4 && strncasecmp(codeset, "utf8", 4) == 0);
}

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

void AppendFrameTexts(const std::vector<PlacedText>& placed, const std::vector<PlacedText>& shown,
                      const FramePlace& place, TermColours colours, ShownAs shownAs,
                      bool barsInImage, std::string* out) {
  if (place.textReadable) return;
  for (const PlacedText& text : placed) {
    if (std::find(shown.begin(), shown.end(), text) != shown.end()) continue;
    // Below the image's end only the cells' own background shows a bar.
    const bool barShown = barsInImage && !ImageEndsInCellRow(place, text.row);
    AppendTextBeyondFrame(text, place, colours, shownAs, !barShown, out);
    if (!barShown) continue;
    PlacedText inside = text;
    inside.text.resize(
        std::min(text.text.size(), static_cast<size_t>(place.left + place.cols - text.col)));
    AppendText(inside, colours, shownAs, false, out);
  }
}
