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
  if (file == NULL) return 2;
  /* The header, the window the data tag is searched in and the chunk header
     of a tag at the window's end, in one read; a short file gives fewer. */
  unsigned char start[36 + 1024 + 4];
  size_t length = fread(start, 1, sizeof start, file);
  /* The tags the program finds: from the header's end to 1,019 bytes on,
     with the chunk header in the file; the last one wins. */
  size_t tag = 0;
  for (size_t i = 36; i <= 36 + 1019 && i + 8 <= length; ++i) {
    if (memcmp(start + i, "data", 4) == 0) tag = i;
  }
  if (tag == 0) return 2;
  puts("WAVE file IDs found");
  printf("Sample frequency = %d\n", (int)LittleEndian32(start + 24));
  puts("8 bit samples, good.");
  printf("DATA found, pos=%d, length=%d\n", (int)tag + 8, (int)LittleEndian32(start + tag + 4));
  puts("Press ENTER to view the WAV file or ESC for quit");
  fflush(stdout);
  /* End of input, as the program reads it, is Esc. */
  getchar();
  fclose(file);
  return 0;
}
