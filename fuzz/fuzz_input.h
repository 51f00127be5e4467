// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// What the fuzz targets share: taking numbers and bytes off the front of the
// fuzzer's input, a file holding given bytes, and the stop on a broken rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The fuzzer's bytes, taken from the front; past the end every byte reads as 0.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : next(data), remaining(size) {}

  /// The next byte.
  uint8_t Byte();
  /// The next two bytes, little-endian.
  uint16_t Le16();
  /// The next four bytes, little-endian.
  uint32_t Le32();
  /// The next count bytes, fewer at the end of the input.
  std::vector<uint8_t> Bytes(size_t count);
  /// Everything not taken yet.
  std::vector<uint8_t> Rest();

 private:
  const uint8_t* next;
  size_t remaining;
};

/// A path that opens as a file holding exactly the bytes. It is one file in
/// memory, rewritten on every call, so millions of inputs leave nothing behind.
std::string FileWithBytes(const std::vector<uint8_t>& bytes);

/// Stops the run with the rule's text when the rule does not hold, so the
/// fuzzer keeps the input that broke it.
void Require(bool holds, const char* rule);
