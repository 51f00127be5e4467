// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The console phase's inspection on a file holding the input: every input
// ends in a report, either with the checks passed and a region the viewer can
// page over, or with the program ending with status 0.

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "os/file.h"
#include "tests/test_support.h"
#include "wav/wav_inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = FileWithBytes(std::vector<uint8_t>(data, data + size));
  ErrorCount = 0;
  CapturedRun run = RunCaptured([&] { InspectWavFile(path); });
  if (run.exited) {
    // A file operation that failed would end with its run-time error number.
    Require(run.status == 0, "a rejected file ends with status 0");
    Require(!run.text.empty(), "a rejected file gets a message");
  } else {
    Require(run.text.find("DATA found, pos=") != std::string::npos, "a passed file has its data");
    Require(gDataRegion.dataStart >= 44 && gDataRegion.dataStart <= static_cast<int64_t>(size),
            "the data starts after the header and inside the file");
    Require(gDataRegion.dataLength >= 0, "the viewer pages over a length of 0 or more");
  }
  if (DataFileOpen()) CloseDataFile({0x00FF, 0x0001});
  return 0;
}
