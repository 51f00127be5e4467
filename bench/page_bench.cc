// The cost of one page in the viewer: seek, read 640 bytes and draw, at the
// start and at the end of a file of 2 GB (sparse, so it costs no disk). The
// time does not grow with the file: nothing but the page is ever read.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display_headless.h"
#include "platform/file.h"
#include "platform/graph.h"
#include "viewer/page_render.h"
#include "wav/wav_inspect.h"

namespace {

constexpr int32_t kDataLength = 2'000'000'000;

// A canonical header declaring kDataLength samples, then a hole up to its end.
std::string MakeHugeFile() {
  std::string path =
      (std::filesystem::temp_directory_path() / "tonplot-page-bench-XXXXXX").string();
  int fd = mkstemp(path.data());
  uint8_t header[44] = {'R',  'I',  'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V',  'E',  'f', 'm',
                        't',  ' ',  16,  0,   0, 0, 1, 0, 1,   0,   0x11, 0x2B, 0,   0,
                        0x11, 0x2B, 0,   0,   1, 0, 8, 0, 'd', 'a', 't',  'a'};
  for (int i = 0; i < 4; ++i) header[40 + i] = static_cast<uint8_t>(kDataLength >> (8 * i));
  if (fd < 0 || write(fd, header, sizeof header) != sizeof header ||
      ftruncate(fd, 44 + int64_t{kDataLength}) != 0) {
    std::abort();
  }
  close(fd);
  return path;
}

void BM_DrawPage(benchmark::State& state) {
  std::string path = MakeHugeFile();
  if (!OpenDataFile(path.c_str())) std::abort();
  gDataRegion = {44, kDataLength};
  UseHeadlessDisplay({});
  RegisterBGIdriver(EgaVgaDriver);
  int driver = VGA, mode = VGAHi;
  InitGraph(&driver, &mode, " ");
  const int32_t position = state.range(0) ? kDataLength - kPageSamples : 0;
  for (auto _ : state) DrawPage(position, 90);
  CloseGraph();
  CloseDataFile({0x00FF, 0x0001});
  unlink(path.c_str());
}
BENCHMARK(BM_DrawPage)->Arg(0)->Arg(1)->ArgName("at_end");

}  // namespace

BENCHMARK_MAIN();
