// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_picture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/pc_keys.h"
#include "tests/frame_png.h"
#include "tests/headless_display.h"
#include "tests/test_support.h"
#include "tools/page_command.h"
#include "viewer/viewer_nav.h"
#include "wav/wav_inspect.h"

namespace {

// 37 shares no factor with 256, so 256 samples in a row take each byte value once before the
// sequence repeats. Sample 0 is 0 and sample 640 is 640 * 37 % 256 = 128, so neighbouring pages
// show different curves and a page off by one is noticed.
std::vector<uint8_t> Samples(size_t count) {
  std::vector<uint8_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint8_t>(i * 37 % 256);
  return samples;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The frame the viewer shows once it has taken the keys.
std::vector<uint8_t> ViewerFrame(const std::string& path, const std::vector<KeyInput>& keys) {
  UseHeadlessDisplay(keys);
  CapturedRun run = RunCaptured([&] {
    ErrorCount = 0;
    InspectWavFile(path);
    RunViewer();
  });
  EXPECT_FALSE(run.exited) << run.text;
  // The log is indexed by the number of keys taken; at() throws rather than reads past the end
  // where the viewer logged fewer frames than that.
  return HeadlessLog().framesAtKey.at(keys.size());
}

// The command's status on the arguments, with its PNG written to output.
int RunCommand(const std::vector<std::string>& arguments, const std::string& output,
               const std::string& path) {
  std::vector<std::string> words = {"tonplot-page"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  words.insert(words.end(), {"--output", output, path});
  std::vector<char*> argv(words.size());
  // These pointers lead into the strings of words, so words must be complete by now and stay
  // unchanged until the command returns.
  for (size_t i = 0; i < words.size(); ++i) argv[i] = words[i].data();
  // Set only when RunPageCommand returns, so -1 is what the caller sees if the run ends in another
  // way.
  int status = -1;
  RunCaptured([&] { status = RunPageCommand(static_cast<int>(argv.size()), argv.data()); });
  return status;
}

// The command's PNG, read back.
DecodedPng CommandPng(const std::vector<std::string>& arguments, const std::string& path) {
  EXPECT_EQ(RunCommand(arguments, path + ".png", path), kPageExitOk);
  return DecodePalettedPng(ReadWhole(path + ".png"));
}

TEST(PagePictureTest, IsTheFrameTheViewerShowsAfterTheSameKeys) {
  // Three pages and a bit; and a chunk that declares more than the file has,
  // so that the viewer pages past the file's end.
  const std::string whole = WriteTempFile(CanonicalWav(Samples(2000)));
  std::vector<uint8_t> cut = CanonicalWav(Samples(1000));
  // The data length stands at bytes 40 to 43 of the header, low byte first: 3000 is 184 + 11 *
  // 256, and the upper two bytes are already 0. Of the 1000 samples present, position 640 leaves
  // 360 to draw and position 1280 none.
  cut[40] = 3000 % 256;
  cut[41] = 3000 / 256;
  const std::string longer = WriteTempFile(cut);

  const KeyInput right = ExtendedKey(kRightScan);
  // The last full page of 2000 samples starts at 2000 - 640 = 1360. One Up gives level 91, so the
  // viewer starts at 90, and 70 Downs take it to 20.
  const struct {
    const char* name;
    std::string path;
    std::vector<KeyInput> keys;
    std::vector<std::string> arguments;
  } cases[] = {
      {"the first page by default", whole, {}, {}},
      {"one page on", whole, {right}, {"--position", "640"}},
      {"the last page", whole, {ExtendedKey(kEndScan)}, {"--position", "end"}},
      {"the last page by its number", whole, {ExtendedKey(kEndScan)}, {"-p", "1360"}},
      {"a short page at the file's end", longer, {right}, {"-p", "640"}},
      {"past the file's end", longer, {right, right}, {"-p", "1280"}},
      {"the level moved", whole, {ExtendedKey(kUpScan), right}, {"-p", "640", "--level", "91"}},
      {"the lowest level", whole, std::vector<KeyInput>(70, ExtendedKey(kDownScan)), {"-l", "20"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> frame = ViewerFrame(c.path, c.keys);
    const DecodedPng png = CommandPng(c.arguments, c.path);
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);
    // Compared as a bool, so that a failure prints no pixel values; the picture is saved to be
    // looked at instead.
    EXPECT_TRUE(png.pixels == frame);
    if (png.pixels != frame) SaveFrameOfFailedTest(png.pixels.data());
  }
}

TEST(PagePictureTest, RefusesWhatTheViewerNeverShows) {
  const std::string path = WriteTempFile(CanonicalWav(Samples(2000)));
  // Position 2000 is one past the last sample, 1999, and level 19 one below the 20 accepted above.
  const std::vector<std::vector<std::string>> refused = {
      {"-p", "2000"},     {"-p", "-1"},
      {"-p", "12x"},      {"-l", "19"},
      {"-l", "126"},      {"-s", "0"},
      {"-t", "0"},        {"-t", "4097"},
      {"-w", "-p", "0"},  {"-t", "64", "-p", "end"},
      {"-w", "-t", "64"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    EXPECT_EQ(RunCommand(arguments, path + ".refused.png", path), kPageExitUsage);
    // The rows share one output name, so a file left by one row would fail the rows after it too.
    EXPECT_FALSE(std::ifstream(path + ".refused.png").good());
  }
}

}  // namespace
