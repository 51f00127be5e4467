// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tests/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "os/console.h"
#include "os/test_seam.h"

namespace {

// Builds WAV bytes in memory, low byte first, puts them into numbered files and runs program code
// with its console and its exit intercepted. CanonicalWav joins the header and a data chunk, and
// WriteTempFile stores the result in a directory that is made once per process and removed at
// exit. RunCaptured relies on the program ending by throwing ProgramExit, which it turns into a
// flag and a status.
void Append32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void Append16(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendTag(std::vector<uint8_t>& bytes, const std::string& tag) {
  // A tag takes exactly four bytes: a shorter one is filled up with zeros, a longer one is cut.
  for (size_t i = 0; i < 4; ++i) bytes.push_back(i < tag.size() ? static_cast<uint8_t>(tag[i]) : 0);
}

}  // namespace

std::vector<uint8_t> WavHeaderBytes(const WavFields& fields) {
  std::vector<uint8_t> bytes;
  AppendTag(bytes, fields.riff);
  // The RIFF size stays 0 whatever is appended later.
  Append32(bytes, 0);
  AppendTag(bytes, fields.wave);
  AppendTag(bytes, fields.fmt);
  Append32(bytes, 16);
  Append16(bytes, fields.format);
  Append16(bytes, fields.channels);
  Append32(bytes, static_cast<uint32_t>(fields.rate));
  Append32(bytes, static_cast<uint32_t>(fields.rate) * fields.channels * (fields.bits / 8));
  Append16(bytes, static_cast<uint16_t>(fields.channels * (fields.bits / 8)));
  Append16(bytes, fields.bits);
  return bytes;
}

// The size field is written as given and not taken from the payload, so a test can state a size
// that differs from the bytes that follow.
void AppendChunk(std::vector<uint8_t>& bytes, const char* tag, uint32_t size,
                 const std::vector<uint8_t>& payload) {
  AppendTag(bytes, tag);
  Append32(bytes, size);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
}

std::vector<uint8_t> CanonicalWav(const std::vector<uint8_t>& samples, const WavFields& fields) {
  std::vector<uint8_t> bytes = WavHeaderBytes(fields);
  AppendChunk(bytes, "data", static_cast<uint32_t>(samples.size()), samples);
  return bytes;
}

std::string WriteTempFile(const std::vector<uint8_t>& bytes) {
  static std::string directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tonplot-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    // The exit handler cannot capture anything, so it reads the path from a static. That static is
    // built before the handler is registered and is therefore still alive when the handler runs.
    static std::string removedAtExit = pattern;
    std::atexit([] { std::filesystem::remove_all(removedAtExit); });
    return pattern;
  }();
  static int counter = 0;
  std::string path = directory + "/file" + std::to_string(++counter) + ".wav";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

CapturedRun RunCaptured(const std::function<void()>& body) {
  CapturedRun run{"", false, 0};
  CaptureConsoleForTest(&run.text);
  try {
    body();
  } catch (const ProgramExit& exit) {
    run.exited = true;
    run.status = exit.status;
  }
  CaptureConsoleForTest(nullptr);
  return run;
}

std::string TestOutputDirectory() {
  const char* directory = std::getenv("TONPLOT_TEST_OUTPUT");
  // An unset or empty variable means the current directory.
  std::string path = directory && *directory ? directory : ".";
  std::filesystem::create_directories(path);
  return path;
}

// Starts this same binary in a child with a filter that matches no test, so that a status of 0
// shows the start itself worked.
bool TestBinaryRunsAnew() {
  pid_t child = fork();
  if (child == 0) {
    const char* argv[] = {"tonplot_tests", "--gtest_list_tests", "--gtest_filter=-*", nullptr};
    const int quiet = open("/dev/null", O_WRONLY);
    // Leaving by _Exit skips the exit handlers inherited from the parent, which could otherwise
    // remove the parent's temporary directory.
    if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0) std::_Exit(127);
    execv("/proc/self/exe", const_cast<char* const*>(argv));
    std::_Exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}
