// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Inspection of the WAV file named on the command line: the header checks,
// the search for the data chunk and the report, one finding to a line.
#pragma once

#include <cstdint>
#include <string>

/// Where the samples are: the offset of the first sample byte and the length
/// the viewer pages over, which is the size the data chunk declares unless
/// that is negative (a streamed file): then the bytes after the start.
struct DataRegion {
  int32_t dataStart;
  int32_t dataLength;
};

/// Set by InspectWavFile, read by the viewer.
extern DataRegion gDataRegion;
/// The data chunk's size field as the report prints it: negative for a
/// streamed file, where gDataRegion holds the bytes after the start instead.
extern int32_t gReportedDataLength;
/// The header's sample rate, set by InspectWavFile.
extern int32_t gSampleRate;
/// The path as typed, set by InspectWavFile.
extern std::string gFilePath;
/// Failed checks so far.
extern uint16_t ErrorCount;

/// Signed decimal without leading spaces or zeros.
std::string LongToText(int32_t value);

/// Runs the whole inspection and prints the report. Returns only when every
/// check passed, with the file open; otherwise ends the program with 0.
void InspectWavFile(const std::string& path);

/// The lines of the report that are printed.
enum class ReportLines : uint8_t {
  kAll,           // every finding, as the viewer's report
  kFailuresOnly,  // one line per failed check, for a command that only has errors to tell
};

/// Runs the whole inspection, printing the lines asked for, and stops at the
/// first checkpoint that finds a failure. True when every check passed, with
/// the file open. A failed file operation still ends the program.
bool CheckWavFile(const std::string& path, ReportLines lines);

/// Counts a failed check and prints its message as a line of its own.
void ReportError(const char* message);

/// True when the four bytes are the tag's four characters, case included.
bool TagMatches(const uint8_t* bytes, const char* tag);

/// The absolute offset of the last "data" tag in the window after the header,
/// or 0 when there is none whose chunk header fits in the file.
int32_t FindDataChunk();
