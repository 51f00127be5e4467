// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The readout of the sample under the pointer: what a page shows, column by
// column, as plain data the displays are handed with the frame, and the text
// that tells one column's sample exactly (its place in the data and in the
// file, its time and its byte). Pure: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// What the viewer's page shows: one byte of the file to a column from column
/// 0, counted from the data's start. Plain C, as it crosses to the displays.
struct ShownPage {
  int64_t firstSample;   // the sample in column 0, from the data's start
  const uint8_t* bytes;  // the bytes the columns show, column 0 first
  size_t count;          // the columns that show a byte
  int64_t dataStart;     // the file offset of the data's first sample
  int64_t dataLength;    // the samples the data chunk declares
  int32_t sampleRate;    // samples a second, as the header gives it
};

/// The readout for a column of the page: "sample 1234 at offset 1278,
/// 0.11193 s: 0x9C = 156 = +28" (the time to as many decimals as the rate has
/// digits, left out at a rate below 1; the value as hex, unsigned and as the
/// page draws it, less 128), or "no sample" where the column shows no sample
/// of the data (past its end, or outside the page; a negative length ends the
/// data with the file).
std::string SampleReadout(const ShownPage& page, int column);
