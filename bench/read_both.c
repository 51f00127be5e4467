// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
/* The yardstick for comparing two files (bench/compare.sh): both files read
   whole, a block of each in turn as the comparison reads them, and nothing
   done with the bytes. */

#include <fcntl.h>
#include <unistd.h>

enum { kBlockSize = 64 * 1024 };

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int first = open(argv[1], O_RDONLY);
  const int second = open(argv[2], O_RDONLY);
  if (first < 0 || second < 0) return 2;
  static char blocks[2][kBlockSize];
  for (;;) {
    const ssize_t a = read(first, blocks[0], kBlockSize);
    const ssize_t b = read(second, blocks[1], kBlockSize);
    if (a <= 0 && b <= 0) return a < 0 || b < 0 ? 2 : 0;
  }
}
