// The floor for the console phase's start-up time: the same report and prompt
// as the program's, from a plain C++ program that does nothing else. It uses
// the C++ standard library as any such program would, so it loads libstdc++.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int32_t LittleEndian32(const unsigned char* bytes) {
  return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                              static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* file = std::fopen(argv[1], "rb");
  // The header and the window the data tag is searched in, in one read.
  unsigned char start[1060];
  if (file == nullptr || std::fread(start, 1, sizeof start, file) != sizeof start) return 2;
  int32_t tag = 0;
  for (int i = 36; i + 4 <= static_cast<int>(sizeof start); ++i) {
    if (std::memcmp(start + i, "data", 4) == 0) tag = i;
  }
  if (tag == 0) return 2;
  std::string text = "WAVE file IDs found\nSample frequency = ";
  text += std::to_string(LittleEndian32(start + 24));
  text += "\n8 bit samples, good.\nDATA found, pos=" + std::to_string(tag + 8);
  text += ", length=" + std::to_string(LittleEndian32(start + tag + 4));
  text += "\nPress ENTER to view the WAV file or ESC for quit\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  // End of input, as the program reads it, is Esc.
  std::getchar();
  std::fclose(file);
  return 0;
}
