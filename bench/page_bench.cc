// The cost of one page in the viewer: seek, read 640 bytes and draw, at the
// start and at the end of a file of 2 GB (sparse, so it costs no disk). The
// time does not grow with the file: nothing but the page is ever read.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "os/file.h"
#include "tests/headless_display.h"
#include "tests/test_support.h"
#include "viewer/page_render.h"
#include "wav/wav_inspect.h"

namespace {

constexpr int32_t kDataLength = 2'000'000'000;

// A canonical header declaring kDataLength samples, then a hole up to its end.
std::string MakeHugeFile() {
  std::vector<uint8_t> header = WavHeaderBytes();
  AppendChunk(header, "data", kDataLength, {});
  std::string path = WriteTempFile(header);
  if (truncate(path.c_str(), static_cast<off_t>(header.size()) + kDataLength) != 0) std::abort();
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
}
BENCHMARK(BM_DrawPage)->Arg(0)->Arg(1)->ArgName("at_end");

}  // namespace

BENCHMARK_MAIN();
