// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "wav/wav_inspect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "os/file.h"
#include "tests/test_support.h"

namespace {

// Passed as the location argument whenever a test closes the file that a passing inspection has
// left open.
constexpr CodeLocation kTestCloseAt = {0x00FF, 0x0001};

// A file whose data tag starts at the given offset: the header, then a filler
// chunk, then the data chunk with its samples.
std::vector<uint8_t> WavWithDataTagAt(size_t tagOffset, size_t sampleCount) {
  // The header helper yields 36 bytes, so a tag at 36 needs no filler. Other offsets must be at
  // least 44, because the filler chunk brings its own 8-byte tag and size: for 1052 the body is
  // 1052 - 36 - 8 = 1008 bytes.
  std::vector<uint8_t> bytes = WavHeaderBytes();
  if (tagOffset > 36) {
    size_t filler = tagOffset - 36 - 8;
    // A body of 'x' can't contain a stray "data" tag, so the only match is the one placed below.
    AppendChunk(bytes, "LIST", static_cast<uint32_t>(filler), std::vector<uint8_t>(filler, 'x'));
  }
  AppendChunk(bytes, "data", static_cast<uint32_t>(sampleCount),
              std::vector<uint8_t>(sampleCount, 128));
  return bytes;
}

// Cuts the file but leaves the declared sizes alone, so a data chunk can promise 600 bytes when
// none of them are there.
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// Overwrites in place without growing the file, so offset plus text length must stay within bytes.
// Text holding zero bytes has to come with an explicit length, or the conversion from a literal
// stops at the first one.
std::vector<uint8_t> WithBytesAt(std::vector<uint8_t> bytes, size_t offset,
                                 const std::string& text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<long>(offset));
  return bytes;
}

// The opening lines shared by the reports of files whose tags and format pass, with the header
// helper's default rate.
const std::string kGoodIds =
    "WAVE file IDs found\nSample frequency = 11025\n8 bit samples, good.\n";

struct InspectCase {
  const char* name;
  std::vector<uint8_t> bytes;
  // The complete expected output, compared exactly, so the order of the lines counts too.
  std::string report;
  bool ends;  // the inspection ends the program (status 0) instead of returning
};

// The window cases pin both limits of the search. A tag may start no later than 1055, and its
// 8-byte chunk header must end within the file: in 1060 bytes a tag at 1052 fits (1052 + 8 = 1060)
// but one at 1053 does not. Numbers are read as signed little-endian: four 0xAB bytes give
// -1414812757, and f0 ff ff ff at offset 40, the data size field, gives -16.
std::vector<InspectCase> Cases() {
  std::vector<uint8_t> stereo16 =
      CanonicalWav(std::vector<uint8_t>(2000, 0), WavFields{.channels = 2, .bits = 16});
  return {
      {"canonical header: tag at 36", CanonicalWav(std::vector<uint8_t>(2000, 128)),
       kGoodIds + "DATA found, pos=44, length=2000\n", false},
      {"short file, fewer samples than the window", CanonicalWav(std::vector<uint8_t>(100, 128)),
       kGoodIds + "DATA found, pos=44, length=100\n", false},
      {"35 bytes", Truncated(CanonicalWav({}), 35), "Does not seem like a valid WAV file.\n", true},
      {"empty file", {}, "Does not seem like a valid WAV file.\n", true},
      {"header only: nothing to scan", Truncated(CanonicalWav({}), 36),
       kGoodIds + "DATA chunk not found in the audio file.\n", true},
      {"bad tags", WavHeaderBytes({.riff = "RIFX", .wave = "WAVf", .fmt = "fmt_"}),
       "RIFF-id not found\nWAVE-id not found\n fmt-id not found\nSample frequency = 11025\n"
       "8 bit samples, good.\nDATA chunk not found in the audio file.\n",
       true},
      {"tags are case-sensitive", WavHeaderBytes({.riff = "riff"}),
       "RIFF-id not found\nSample frequency = 11025\n8 bit samples, good.\n"
       "DATA chunk not found in the audio file.\n",
       true},
      {"16-bit stereo PCM", stereo16,
       "WAVE file IDs found\nThis is not a MONO audio file\nSample frequency = 11025\n"
       "This is not an 8 bit audio file\nDATA found, pos=44, length=2000\n",
       true},
      {"not PCM", CanonicalWav(std::vector<uint8_t>(10, 128), {.format = 3}),
       "WAVE file IDs found\nThis is not a PCM wave data\nSample frequency = 11025\n"
       "8 bit samples, good.\nDATA found, pos=44, length=10\n",
       true},
      {"100 bytes of noise", std::vector<uint8_t>(100, 0xAB),
       "RIFF-id not found\nWAVE-id not found\n fmt-id not found\nThis is not a PCM wave data\n"
       "This is not a MONO audio file\nSample frequency = -1414812757\n"
       "This is not an 8 bit audio file\nDATA chunk not found in the audio file.\n",
       true},
      {"negative sample rate and data length",
       WithBytesAt(CanonicalWav(std::vector<uint8_t>(10, 128), {.rate = -5}), 40,
                   "\xf0\xff\xff\xff"),
       "WAVE file IDs found\nSample frequency = -5\n8 bit samples, good.\n"
       "DATA found, pos=44, length=-16\n",
       false},
      {"a later \"data\" in the window wins",
       WithBytesAt(CanonicalWav(std::vector<uint8_t>(2000, 128)), 100,
                   std::string("data\x10\x00\x00\x00", 8)),
       kGoodIds + "DATA found, pos=108, length=16\n", false},
      {"tag at 1052", WavWithDataTagAt(1052, 600), kGoodIds + "DATA found, pos=1060, length=600\n",
       false},
      {"tag at 1053", WavWithDataTagAt(1053, 600), kGoodIds + "DATA found, pos=1061, length=600\n",
       false},
      {"tag at 1054", WavWithDataTagAt(1054, 600), kGoodIds + "DATA found, pos=1062, length=600\n",
       false},
      {"tag at 1055, the last place in the window", WavWithDataTagAt(1055, 600),
       kGoodIds + "DATA found, pos=1063, length=600\n", false},
      {"tag at 1056 is outside the window", WavWithDataTagAt(1056, 600),
       kGoodIds + "DATA chunk not found in the audio file.\n", true},
      {"chunk header just fits at the end of the file",
       Truncated(WavWithDataTagAt(1052, 600), 1060),
       kGoodIds + "DATA found, pos=1060, length=600\n", false},
      {"chunk header does not fit", Truncated(WavWithDataTagAt(1053, 600), 1060),
       kGoodIds + "DATA chunk not found in the audio file.\n", true},
      {"a tag whose header does not fit leaves the earlier one",
       WithBytesAt(CanonicalWav(std::vector<uint8_t>(20, 128)), 60, "data"),
       kGoodIds + "DATA found, pos=44, length=20\n", false},
  };
}

TEST(InspectWavFile, ReportsAndEndsAsTheChecksSay) {
  for (const InspectCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string path = WriteTempFile(c.bytes);
    // The count is a global running total, so failures from the previous case must not carry over
    // into this one.
    ErrorCount = 0;
    CapturedRun run = RunCaptured([&] { InspectWavFile(path); });
    EXPECT_EQ(run.text, c.report);
    EXPECT_EQ(run.exited, c.ends);
    // A failed inspection also ends with status 0, so only the exited flag tells the two outcomes
    // apart.
    EXPECT_EQ(run.status, 0);
    // A passing run returns with the file open; it is closed here so the next case starts with
    // none.
    if (DataFileOpen()) CloseDataFile(kTestCloseAt);
  }
}

// A directory, a missing file and an empty path all give the same message as a file that is too
// short, and leave no file open.
TEST(InspectWavFile, PathsThatCannotBeOpenedAreNotValid) {
  std::string file = WriteTempFile(CanonicalWav(std::vector<uint8_t>(100, 128)));
  std::string directory = std::filesystem::path(file).parent_path().string();
  for (const std::string& path : {directory, file + ".missing", std::string()}) {
    SCOPED_TRACE(path);
    ErrorCount = 0;
    CapturedRun run = RunCaptured([&] { InspectWavFile(path); });
    EXPECT_EQ(run.text, "Does not seem like a valid WAV file.\n");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(DataFileOpen());
  }
}

TEST(InspectWavFile, ANegativeLengthIsWhatTheFileHoldsAfterTheStart) {
  constexpr int32_t kMaxLength = std::numeric_limits<int32_t>::max();
  struct LengthCase {
    const char* name;
    // Unsigned so that the raw bit pattern can be written; the inspection reads it as signed,
    // making 0xFFFFFFFF -1.
    uint32_t sizeField;
    uint32_t sampleCount;
    uintmax_t sparseSize;  // the file is extended without data to this size (0: not)
    const char* reported;
    // The expected gDataRegion.dataLength, which differs from the reported number when that is
    // negative.
    int32_t viewed;
  };
  // Only a negative size is replaced by the bytes after offset 44. At 2^32 bytes that remainder is
  // 4294967252, more than an int32_t holds, so it is capped at 2147483647. Zero and oversized
  // positive sizes are kept as declared.
  const LengthCase cases[] = {
      {"streamed: -1", 0xFFFFFFFF, 1000, 0, "-1", 1000},
      {"the most negative", 0x80000000, 1000, 0, "-2147483648", 1000},
      {"no samples: the start is the file's end", 0xFFFFFFFF, 0, 0, "-1", 0},
      {"more bytes than a length holds", 0xFFFFFFFF, 0, uintmax_t{1} << 32, "-1", kMaxLength},
      {"a positive length past the file's end stays", 0x7FFFFFFF, 1000, 0, "2147483647",
       kMaxLength},
      {"zero stays", 0, 1000, 0, "0", 0},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = WavHeaderBytes();
    AppendChunk(bytes, "data", c.sizeField, std::vector<uint8_t>(c.sampleCount, 128));
    std::string path = WriteTempFile(bytes);
    if (c.sparseSize != 0) std::filesystem::resize_file(path, c.sparseSize);
    ErrorCount = 0;
    CapturedRun run = RunCaptured([&] { InspectWavFile(path); });
    // Fatal, since the checks and the close below rely on the inspection having returned with the
    // file open.
    ASSERT_FALSE(run.exited) << run.text;
    EXPECT_EQ(run.text, kGoodIds + "DATA found, pos=44, length=" + c.reported + "\n");
    EXPECT_EQ(gDataRegion.dataLength, c.viewed);
    CloseDataFile(kTestCloseAt);
    // Removed at once because one case has a nominal size of 4 GiB; the file is closed first.
    std::filesystem::remove(path);
  }
}

TEST(InspectWavFile, LeavesTheRegionAndRateForTheViewer) {
  std::string path = WriteTempFile(WavWithDataTagAt(300, 5000));
  ErrorCount = 0;
  CapturedRun run = RunCaptured([&] { InspectWavFile(path); });
  ASSERT_FALSE(run.exited) << run.text;
  // The tag at 300 plus its 8-byte chunk header puts the first sample at 308.
  EXPECT_EQ(gDataRegion.dataStart, 308);
  EXPECT_EQ(gDataRegion.dataLength, 5000);
  EXPECT_EQ(gSampleRate, 11025);
  EXPECT_EQ(gFilePath, path);
  CloseDataFile(kTestCloseAt);
}

TEST(LongToText, SignedDecimalWithoutPadding) {
  EXPECT_EQ(LongToText(0), "0");
  EXPECT_EQ(LongToText(53200), "53200");
  EXPECT_EQ(LongToText(-16), "-16");
  // The magnitude of this value does not fit in an int32_t, so simply negating it before
  // conversion would overflow.
  EXPECT_EQ(LongToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(LongToText(INT32_MAX), "2147483647");
}

}  // namespace
