// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Helpers for the unit tests: WAV files built from bytes in code, temporary
// files, and running a piece of the program with its console captured.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The fields of the 36-byte header a test may want to change.
struct WavFields {
  std::string riff = "RIFF";
  std::string wave = "WAVE";
  std::string fmt = "fmt ";
  uint16_t format = 1;
  uint16_t channels = 1;
  int32_t rate = 11025;
  uint16_t bits = 8;
};

/// The 36 header bytes for the fields.
std::vector<uint8_t> WavHeaderBytes(const WavFields& fields = {});

/// Appends a chunk: the tag, the size field and the payload.
void AppendChunk(std::vector<uint8_t>& bytes, const char* tag, uint32_t size,
                 const std::vector<uint8_t>& payload);

/// A canonical file: the header, then one data chunk holding the samples.
std::vector<uint8_t> CanonicalWav(const std::vector<uint8_t>& samples,
                                  const WavFields& fields = {});

/// Writes the bytes to a new file in a temporary directory; returns its path.
std::string WriteTempFile(const std::vector<uint8_t>& bytes);

/// What a captured run printed and how it ended.
struct CapturedRun {
  std::string text;
  bool exited;  // the program ended (rather than the function returning)
  int status;
};

/// Runs the function with the console captured and every way out caught.
CapturedRun RunCaptured(const std::function<void()>& body);

/// The directory for files a person may want to look at after a failure.
std::string TestOutputDirectory();

/// True where the test binary can start itself anew, as a death test in a
/// fresh process does: not under a user-mode emulator (qemu-user) that the
/// kernel does not know for the binary's architecture.
bool TestBinaryRunsAnew();
