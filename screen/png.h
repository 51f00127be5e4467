// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// PNG files of colour numbers: 4 bits a pixel, paletted with the VGA colours.
// The program itself writes stored (uncompressed) deflate blocks, so it needs
// no compression library; a caller that has one lends it its compressor. The
// interface takes only pointers, sizes and functions, as display modules call
// it across the module boundary.
#pragma once

#include <cstddef>
#include <cstdint>

/// A zlib compressor: the zlib stream of `length` bytes at `raw`, in storage
/// the compressor owns until its next call, its length in *streamLength;
/// nullptr when it fails.
using PngCompressor = const uint8_t* (*)(const uint8_t* raw, size_t length, size_t* streamLength);

/// Receives the PNG file's bytes, in order, a piece at a time.
using PngSink = void (*)(void* context, const uint8_t* bytes, size_t length);

/// A PngSink that appends the bytes to the std::string `context` points to.
void AppendPngToString(void* context, const uint8_t* bytes, size_t length);

/// Writes the PNG file of width x height colour numbers (row by row, 0-15) to
/// the sink, compressed by `compressor`, or in stored blocks where it is
/// nullptr. False, with nothing written, when the compressor fails.
bool EncodePalettedPng(const uint8_t* pixels, int width, int height, PngCompressor compressor,
                       PngSink sink, void* context);
