// Writing a frame of colour numbers as a PNG file, so a person can look at
// what a test drew.
#pragma once

#include <cstdint>
#include <string>

/// Writes the 640x480 frame in the VGA palette; false when the file cannot be
/// written.
bool WriteFramePng(const std::string& path, const uint8_t* frame);

/// When the running test has failed, writes the frame (if any) as
/// <suite>.<test>.png into the test output directory and prints its path.
void SaveFrameOfFailedTest(const uint8_t* frame);
