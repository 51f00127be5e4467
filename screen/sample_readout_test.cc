// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/sample_readout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Runs SampleReadout over a table of pages and compares the whole text, so the place, the time and
// the byte are all checked at once. Each row becomes a ShownPage whose data starts at offset 44,
// and one column of it is asked for. Rows in pairs pin the limits: column 639 from sample 19360 is
// sample 19999, shown when the data holds 20000 samples and refused when it holds 19999.
struct ReadoutCase {
  const char* what;
  int64_t firstSample;
  size_t count;  // columns shown
  int64_t dataLength;
  // The rate's digits set the decimals expected: 11025 gives five, 8000 four, and 2147483647 has
  // ten but is held to nine. At zero or below the time is left out.
  int32_t rate;
  int column;
  uint8_t byte;  // the column's byte
  const char* expected;
};

TEST(SampleReadout, TellsTheSampleTheColumnShows) {
  const ReadoutCase cases[] = {
      {"the usual page", 1200, 640, 20000, 11025, 34, 0x9C,
       "sample 1234 at offset 1278, 0.11193 s: 0x9C = 156 = +28"},
      {"the zero line", 0, 640, 20000, 11025, 0, 0x80,
       "sample 0 at offset 44, 0.00000 s: 0x80 = 128 = 0"},
      {"the lowest", 0, 640, 20000, 11025, 5, 0x00,
       "sample 5 at offset 49, 0.00045 s: 0x00 = 0 = -128"},
      {"the highest", 640, 640, 20000, 8000, 360, 0xFF,
       "sample 1000 at offset 1044, 0.1250 s: 0xFF = 255 = +127"},
      {"a rate of 1", 0, 640, 20000, 1, 7, 0x41, "sample 7 at offset 51, 7.0 s: 0x41 = 65 = -63"},
      {"no rate", 0, 640, 20000, 0, 7, 0x41, "sample 7 at offset 51: 0x41 = 65 = -63"},
      {"a negative rate", 0, 640, 20000, -8000, 7, 0x41, "sample 7 at offset 51: 0x41 = 65 = -63"},
      {"the largest rate: nine decimals", 0, 640, 20000, 2147483647, 1, 0x41,
       "sample 1 at offset 45, 0.000000000 s: 0x41 = 65 = -63"},
      {"past 32 bits", 2147483000, 640, 2147483647, 11025, 639, 0x41,
       "sample 2147483639 at offset 2147483683, 194783.09651 s: 0x41 = 65 = -63"},
      {"the last sample of the data", 19360, 640, 20000, 11025, 639, 0x41,
       "sample 19999 at offset 20043, 1.81397 s: 0x41 = 65 = -63"},
      {"past the data's end", 19360, 640, 19999, 11025, 639, 0x41, "no sample"},
      {"a length that reads as negative: the data ends with the file", 0, 640, -1, 11025, 7, 0x41,
       "sample 7 at offset 51, 0.00063 s: 0x41 = 65 = -63"},
      {"past the file's end with a negative length", 0, 300, -1, 11025, 300, 0x41, "no sample"},
      {"past the file's end", 19360, 340, 20000, 11025, 340, 0x41, "no sample"},
      {"the file's last byte", 19360, 340, 20000, 11025, 339, 0x41,
       "sample 19699 at offset 19743, 1.78676 s: 0x41 = 65 = -63"},
      {"left of the page", 0, 640, 20000, 11025, -1, 0x41, "no sample"},
      {"an empty page", 0, 0, 20000, 11025, 0, 0x41, "no sample"},
  };
  for (const ReadoutCase& test : cases) {
    // The buffer keeps 640 bytes even where count is smaller, so it is count that must end the
    // page. The filler 0x41 differs from the byte of several rows, which shows up a read from the
    // wrong column.
    std::vector<uint8_t> bytes(640, 0x41);
    // Column -1 has no byte to set, and cast to size_t it would index far outside the buffer.
    if (test.column >= 0 && test.column < 640) bytes[static_cast<size_t>(test.column)] = test.byte;
    const ShownPage page = {test.firstSample, bytes.data(), test.count, 44,
                            test.dataLength,  test.rate};
    EXPECT_EQ(SampleReadout(page, test.column), test.expected) << test.what;
  }
}

}  // namespace
