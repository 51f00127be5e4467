// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
/* The yardstick for the console phase's start-up time: the same report and
   prompt as the program's, from the plainest dynamically linked C program,
   one that needs nothing but the C library. */

#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int32_t LittleEndian32(const unsigned char* bytes) {
  return (int32_t)((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
                   (uint32_t)bytes[3] << 24);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* file = fopen(argv[1], "rb");
  /* The header and the window the data tag is searched in, in one read. */
  unsigned char start[1060];
  if (file == NULL || fread(start, 1, sizeof start, file) != sizeof start) return 2;
  int tag = 0;
  for (int i = 36; i + 4 <= (int)sizeof start; ++i) {
    if (memcmp(start + i, "data", 4) == 0) tag = i;
  }
  if (tag == 0) return 2;
  puts("WAVE file IDs found");
  printf("Sample frequency = %d\n", (int)LittleEndian32(start + 24));
  puts("8 bit samples, good.");
  printf("DATA found, pos=%d, length=%d\n", tag + 8, (int)LittleEndian32(start + tag + 4));
  puts("Press ENTER to view the WAV file or ESC for quit");
  fflush(stdout);
  /* End of input, as the program reads it, is Esc. */
  getchar();
  fclose(file);
  return 0;
}
