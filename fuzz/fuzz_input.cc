// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "fuzz/fuzz_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Reads move one shared cursor, next and remaining, so a number cut off by the end gets zeros for
// its missing high bytes, while FileWithBytes rewrites a single memory file and stops through
// Require when a system call fails.
uint8_t FuzzInput::Byte() {
  if (remaining == 0) return 0;
  --remaining;
  return *next++;
}

uint16_t FuzzInput::Le16() {
  // Taken in a statement of its own because | leaves the order of its operands open: bytes 34 12
  // must give 0x1234.
  uint16_t low = Byte();
  return static_cast<uint16_t>(low | Byte() << 8);
}

uint32_t FuzzInput::Le32() {
  uint32_t low = Le16();
  return low | uint32_t{Le16()} << 16;
}

std::vector<uint8_t> FuzzInput::Bytes(size_t count) {
  count = std::min(count, remaining);
  std::vector<uint8_t> bytes(next, next + count);
  next += count;
  remaining -= count;
  return bytes;
}

std::vector<uint8_t> FuzzInput::Rest() {
  return Bytes(remaining);
}

std::string FileWithBytes(const std::vector<uint8_t>& bytes) {
  static const int kFd = memfd_create("tonplot-fuzz", MFD_CLOEXEC);
  Require(kFd >= 0, "a memory file can be made");
  // Without this a shorter input would keep the tail of a longer one before it.
  Require(ftruncate(kFd, 0) == 0, "the memory file can be emptied");
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t count =
        pwrite(kFd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
    Require(count > 0, "the memory file can be written");
    written += static_cast<size_t>(count);
  }
  return "/proc/self/fd/" + std::to_string(kFd);
}

void Require(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", rule);
  std::abort();
}
