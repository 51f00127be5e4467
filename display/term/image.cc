// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/image.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "display/term/term_text.h"
#include "screen/png.h"
#include "screen/shrink.h"

namespace {

// The kitty protocol takes its payload in pieces of at most 4,096 bytes.
constexpr size_t kKittyChunk = 4096;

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

// The image's rows [firstRow, endRow) at the size they are shown at: the
// terminal never scales the image, so no thin line is lost and the shape
// stays exact.
std::string PlacedRowsPng(const uint8_t* frame, const FramePlace& place, int firstRow, int endRow,
                          ImageScratch* scratch) {
  std::vector<uint8_t>& sized = scratch->sized;
  const int height = endRow - firstRow;
  sized.resize(static_cast<size_t>(place.width) * static_cast<size_t>(height));
  ResampleRows(frame, place.width, place.height, firstRow, endRow, sized.data());
  std::string png;
  EncodePalettedPng(sized.data(), place.width, height, ZlibCompress, AppendPngToString, &png);
  return png;
}

// Appends a kitty graphics command whose payload is the PNG file: the keys go
// with the first piece.
void AppendKittyPieces(const std::string& keys, const std::string& png, std::string* out) {
  const std::string payload = Base64(png);
  for (size_t offset = 0; offset < payload.size(); offset += kKittyChunk) {
    const bool last = offset + kKittyChunk >= payload.size();
    out->append("\x1b_G");
    if (offset == 0) {
      out->append(keys);
      out->push_back(',');
    }
    out->append(last ? "m=0;" : "m=1;");
    out->append(payload, offset, kKittyChunk);
    out->append("\x1b\\");
  }
}

}  // namespace

// zlib's fastest level: a scaled frame's repeated rows are zeros after the
// "Up" filter already, and more effort saves little on the rest.
const uint8_t* ZlibCompress(const uint8_t* raw, size_t length, size_t* streamLength) {
  static std::vector<uint8_t> stream;
  uLongf packedSize = compressBound(length);
  stream.resize(packedSize);
  if (compress2(stream.data(), &packedSize, raw, length, Z_BEST_SPEED) != Z_OK) return nullptr;
  *streamLength = packedSize;
  return stream.data();
}

void EncodeKitty(const uint8_t* frame, const FramePlace& place, long imageId, ImageScratch* scratch,
                 std::string* out) {
  AppendCursorTo(out, place.left, place.top);
  out->append("\x1b_Ga=d,d=I,i=");
  AppendNumber(out, imageId);
  out->append(",q=2\x1b\\");
  // q=2: the terminal answers nothing, so no reply can mix with the keys.
  std::string keys = "a=T,f=100,C=1,q=2,i=";
  AppendNumber(&keys, imageId);
  // Text laid over a small frame must stay above it. The image lies above the
  // cells' own backgrounds, so the texts' bars are drawn into it and the texts
  // come without a background.
  if (!place.textReadable) keys.append(",z=-1");
  AppendKittyPieces(keys, PlacedRowsPng(frame, place, 0, place.height, scratch), out);
}

void EncodeKittyRows(const uint8_t* frame, const FramePlace& place, long imageId, int firstRow,
                     int endRow, ImageScratch* scratch, std::string* out) {
  // The shown image's own pixels are written over (its first frame, r=1, at
  // pixel row y), so the terminal keeps one image whatever the number of
  // changes, and the cursor stays where it is. Kitty 0.26 writes rows that
  // come in more than one piece over an empty image instead: rows whose PNG
  // file needs more are sent in as many parts as its size calls for, with a
  // tenth to spare.
  const std::string png = PlacedRowsPng(frame, place, firstRow, endRow, scratch);
  const size_t pieces = ((png.size() + 2) / 3 * 4 * 11 / 10 + kKittyChunk - 1) / kKittyChunk;
  const int rows = endRow - firstRow;
  if ((png.size() + 2) / 3 * 4 > kKittyChunk && rows > 1) {
    const int parts = static_cast<int>(std::clamp<size_t>(pieces, 2, static_cast<size_t>(rows)));
    for (int part = 0; part < parts; ++part) {
      EncodeKittyRows(frame, place, imageId, firstRow + rows * part / parts,
                      firstRow + rows * (part + 1) / parts, scratch, out);
    }
    return;
  }
  std::string keys = "a=f,r=1,f=100,q=2,i=";
  AppendNumber(&keys, imageId);
  keys.append(",x=0,y=");
  AppendNumber(&keys, firstRow);
  AppendKittyPieces(keys, png, out);
}

void EncodeIterm2(const uint8_t* frame, const FramePlace& place, ImageScratch* scratch,
                  std::string* out) {
  std::string png = PlacedRowsPng(frame, place, 0, place.height, scratch);
  AppendCursorTo(out, place.left, place.top);
  out->append("\x1b]1337;File=inline=1;size=");
  AppendNumber(out, static_cast<long>(png.size()));
  // In pixels: on a HiDPI screen iTerm2 would otherwise show it at half size.
  out->append(";width=");
  AppendNumber(out, place.width);
  out->append("px;height=");
  AppendNumber(out, place.height);
  out->append("px:");
  out->append(Base64(png));
  out->append("\a");
}
