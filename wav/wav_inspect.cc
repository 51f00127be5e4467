// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "wav/wav_inspect.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "os/console.h"
#include "os/exit_status.h"
#include "os/file.h"

DataRegion gDataRegion = {0, 0};
int32_t gReportedDataLength = 0;
int32_t gSampleRate = 0;
std::string gFilePath;
uint16_t ErrorCount = 0;

namespace {

constexpr uint16_t kInspectSegment = 0x0001;
constexpr CodeLocation kSizeAt = {kInspectSegment, 0x0010};
constexpr CodeLocation kHeaderReadAt = {kInspectSegment, 0x0020};
constexpr CodeLocation kWindowBaseAt = {kInspectSegment, 0x0030};
constexpr CodeLocation kWindowReadAt = {kInspectSegment, 0x0038};
constexpr CodeLocation kWindowSizeAt = {kInspectSegment, 0x003C};
constexpr CodeLocation kChunkSeekAt = {kInspectSegment, 0x0040};
constexpr CodeLocation kChunkReadAt = {kInspectSegment, 0x0048};
constexpr CodeLocation kStreamSizeAt = {kInspectSegment, 0x0050};

constexpr size_t kHeaderSize = 36;
constexpr size_t kWindowSize = 1024;
constexpr int64_t kChunkHeaderSize = 8;

// The first 36 bytes of the file: the RIFF header and the format chunk.
struct WaveHeader {
  uint8_t riffTag[4];
  uint8_t waveTag[4];
  uint8_t fmtTag[4];
  uint16_t wFormatTag;
  uint16_t nChannels;
  int32_t nSamplesPerSec;
  uint16_t wBitsPerSample;
};

uint16_t Le16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

int32_t Le32(const uint8_t* bytes) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

WaveHeader ParseHeader(const uint8_t* bytes) {
  WaveHeader header;
  std::memcpy(header.riffTag, bytes + 0, 4);
  std::memcpy(header.waveTag, bytes + 8, 4);
  std::memcpy(header.fmtTag, bytes + 12, 4);
  header.wFormatTag = Le16(bytes + 20);
  header.nChannels = Le16(bytes + 22);
  header.nSamplesPerSec = Le32(bytes + 24);
  header.wBitsPerSample = Le16(bytes + 34);
  return header;
}

// A writer streaming to a pipe cannot go back to fill in the size, and leaves
// 0xFFFFFFFF there (a negative length as the field is read). Its samples are
// then all the bytes the file has after the data start, as many as a length
// can hold.
int32_t ViewedDataLength(int32_t declaredLength, int32_t dataStart) {
  if (declaredLength >= 0) return declaredLength;
  int64_t remaining = DataFileSize(kStreamSizeAt) - dataStart;
  return static_cast<int32_t>(
      std::clamp<int64_t>(remaining, 0, std::numeric_limits<int32_t>::max()));
}

ReportLines gReportLines = ReportLines::kAll;

// A finding that is no failure.
void ReportFinding(const std::string& line) {
  if (gReportLines == ReportLines::kAll) WriteLine(line);
}

}  // namespace

std::string LongToText(int32_t value) {
  return std::to_string(value);
}

void ReportError(const char* message) {
  ++ErrorCount;
  WriteLine(message);
}

bool TagMatches(const uint8_t* bytes, const char* tag) {
  return std::memcmp(bytes, tag, 4) == 0;
}

int32_t FindDataChunk() {
  int64_t base = DataFilePosition(kWindowBaseAt);
  uint8_t window[kWindowSize];
  // A short file gives a short window: only what was read is scanned.
  size_t length = ReadDataFileUpTo(window, kWindowSize, kWindowReadAt);
  int64_t fileSize = DataFileSize(kWindowSizeAt);
  int32_t found = 0;
  // The scan does not stop at the first match: a later "data" in the window
  // (a data chunk after other chunks) wins over an earlier one. The last four
  // positions of a full window are never tried, so a tag is only found from
  // the base to base + 1,019.
  for (size_t i = 0; i + 4 <= length && i < kWindowSize - 4; ++i) {
    int64_t offset = base + static_cast<int64_t>(i);
    // A tag whose chunk header runs past the end of the file is no chunk.
    if (TagMatches(window + i, "data") && offset + kChunkHeaderSize <= fileSize) {
      found = static_cast<int32_t>(offset);
    }
  }
  return found;
}

void InspectWavFile(const std::string& path) {
  if (!CheckWavFile(path, ReportLines::kAll)) Halt(kExitOk);
}

bool CheckWavFile(const std::string& path, ReportLines lines) {
  gReportLines = lines;
  gFilePath = path;
  if (!OpenDataFile(path.c_str()) || DataFileSize(kSizeAt) < static_cast<int64_t>(kHeaderSize)) {
    ReportError("Does not seem like a valid WAV file.");
  }
  if (ErrorCount != 0) return false;

  uint8_t bytes[kHeaderSize];
  ReadDataFile(bytes, kHeaderSize, kHeaderReadAt);
  WaveHeader header = ParseHeader(bytes);
  ErrorCount = 0;

  if (!TagMatches(header.riffTag, "RIFF")) ReportError("RIFF-id not found");
  if (!TagMatches(header.waveTag, "WAVE")) ReportError("WAVE-id not found");
  if (!TagMatches(header.fmtTag, "fmt ")) ReportError(" fmt-id not found");
  if (ErrorCount == 0) ReportFinding("WAVE file IDs found");

  if (header.wFormatTag != 1) ReportError("This is not a PCM wave data");
  if (header.nChannels != 1) ReportError("This is not a MONO audio file");
  gSampleRate = header.nSamplesPerSec;
  ReportFinding("Sample frequency = " + LongToText(gSampleRate));
  if (header.wBitsPerSample == 8) {
    ReportFinding("8 bit samples, good.");
  } else {
    ReportError("This is not an 8 bit audio file");
  }

  int32_t chunkOffset = FindDataChunk();
  if (chunkOffset != 0) {
    uint8_t chunkHeader[kChunkHeaderSize];
    SeekDataFile(chunkOffset, kChunkSeekAt);
    ReadDataFile(chunkHeader, kChunkHeaderSize, kChunkReadAt);
    gDataRegion.dataStart = chunkOffset + static_cast<int32_t>(kChunkHeaderSize);
    gReportedDataLength = Le32(chunkHeader + 4);
    ReportFinding("DATA found, pos=" + LongToText(gDataRegion.dataStart) +
                  ", length=" + LongToText(gReportedDataLength));
    gDataRegion.dataLength = ViewedDataLength(gReportedDataLength, gDataRegion.dataStart);
  } else {
    ReportError("DATA chunk not found in the audio file.");
  }
  return ErrorCount == 0;
}
