// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "viewer/viewer_nav.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "display/display.h"
#include "graph/graph.h"
#include "os/file.h"
#include "os/pc_keys.h"
#include "screen/framebuffer.h"
#include "tests/headless_display.h"
#include "tests/test_support.h"
#include "wav/wav_inspect.h"

// At global scope, like ViewerState, so that gtest's lookup finds them.
bool operator==(const ViewerState& a, const ViewerState& b) {
  return a.pagePosition == b.pagePosition && a.samplingLevel == b.samplingLevel;
}

std::ostream& operator<<(std::ostream& out, const ViewerState& state) {
  // The level is an 8-bit type that would print as a character: 90 would appear as Z.
  return out << "{" << state.pagePosition << ", " << int{state.samplingLevel} << "}";
}

namespace {

constexpr int32_t kMaxLength = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinLength = std::numeric_limits<int32_t>::min();

// extended stands for a code read after a 0, the same meaning it has for StepViewer.
struct Key {
  uint8_t code;
  bool extended;
};

constexpr Key kHome = {kHomeScan, true};
constexpr Key kEnd = {kEndScan, true};
constexpr Key kLeft = {kLeftScan, true};
constexpr Key kRight = {kRightScan, true};
constexpr Key kUp = {kUpScan, true};
constexpr Key kDown = {kDownScan, true};
constexpr Key kPlus = {kPlusKey, false};
constexpr Key kMinus = {kMinusKey, false};

// after is both the expected result of this key and the state from which the next one is expected
// to start.
struct KeyStep {
  Key key;
  ViewerState after;
};

struct NavigationCase {
  const char* name;
  int32_t dataLength;
  ViewerState start;
  std::vector<KeyStep> steps;
};

TEST(StepViewerTest, MovesAsEachKeySays) {
  // A step forward must land below the length. With 641 bytes, Right goes from 0 to 640 but not on
  // to 1280, and End gives 641 - 640 = 1. With 12800 bytes, a second plus would land on 12800
  // itself and is refused, while Right still moves to 7040. A step back that would pass the start
  // gives 0.
  const NavigationCase cases[] = {
      {"one page of data never moves forward",
       640,
       {0, 90},
       {{kRight, {0, 90}}, {kPlus, {0, 90}}, {kEnd, {0, 90}}, {kLeft, {0, 90}}, {kMinus, {0, 90}}}},
      {"less than a page: End gives 0", 100, {0, 90}, {{kEnd, {0, 90}}}},
      {"one sample past a page",
       641,
       {0, 90},
       {{kRight, {640, 90}},
        {kRight, {640, 90}},
        {kLeft, {0, 90}},
        {kEnd, {1, 90}},
        {kRight, {1, 90}},
        {kLeft, {0, 90}},
        {kEnd, {1, 90}},
        {kHome, {0, 90}}}},
      {"Left from just past a page", 100000, {641, 90}, {{kLeft, {1, 90}}}},
      {"minus from ten pages", 100000, {6400, 90}, {{kMinus, {0, 90}}}},
      {"minus from just past ten pages", 100000, {6401, 90}, {{kMinus, {1, 90}}}},
      {"plus stops short of the end",
       12800,
       {0, 90},
       {{kPlus, {6400, 90}}, {kPlus, {6400, 90}}, {kRight, {7040, 90}}}},
      {"level limits", 640, {0, 124}, {{kUp, {0, 125}}, {kUp, {0, 125}}, {kDown, {0, 124}}}},
      {"lowest level", 640, {0, 21}, {{kDown, {0, 20}}, {kDown, {0, 20}}, {kUp, {0, 21}}}},
      {"extended keys with the codes of minus, plus and Esc",
       100000,
       {20000, 90},
       {{{kMinusKey, true}, {13600, 90}},
        {{kPlusKey, true}, {20000, 90}},
        {{kEscKey, true}, {20000, 90}}}},
      {"ordinary keys with the codes of the cursor keys do nothing",
       100000,
       {6400, 90},
       {{{kHomeScan, false}, {6400, 90}},
        {{kUpScan, false}, {6400, 90}},
        {{kLeftScan, false}, {6400, 90}},
        {{kRightScan, false}, {6400, 90}},
        {{kEndScan, false}, {6400, 90}},
        {{kDownScan, false}, {6400, 90}},
        {{'a', false}, {6400, 90}},
        {{kEnterKey, false}, {6400, 90}}}},
      {"function and other extended keys do nothing",
       100000,
       {6400, 90},
       {{{FunctionKeyScan(1), true}, {6400, 90}},
        {{FunctionKeyScan(10), true}, {6400, 90}},
        {{kPgUpScan, true}, {6400, 90}},
        {{kPgDnScan, true}, {6400, 90}},
        {{0, true}, {6400, 90}}}},
      {"forward steps near the top of the range do not wrap",
       kMaxLength,
       {kMaxLength - 641, 90},
       {{kRight, {kMaxLength - 1, 90}},
        {kRight, {kMaxLength - 1, 90}},
        {kPlus, {kMaxLength - 1, 90}},
        {kEnd, {kMaxLength - 640, 90}},
        {kRight, {kMaxLength - 640, 90}},
        {kLeft, {kMaxLength - 1280, 90}}}},
      {"End on the most negative length gives 0",
       kMinLength,
       {0, 90},
       {{kEnd, {0, 90}}, {kRight, {0, 90}}, {kPlus, {0, 90}}}},
      {"End on a negative length gives 0", -1, {0, 90}, {{kEnd, {0, 90}}}},
  };
  for (const NavigationCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerState state = c.start;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // The state returned is carried into the next key, so one wrong step can make the later
      // steps of its case fail too. The index in the message shows where it began.
      state = StepViewer(state, c.dataLength, c.steps[i].key.code, c.steps[i].key.extended);
      EXPECT_EQ(state, c.steps[i].after) << "after key " << i;
    }
  }
}

// The loop through the real key path: scripted keys on the headless display.
class RunViewerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The first page rises to the top, the second falls to the bottom, so the
    // frames tell which page was drawn.
    std::vector<uint8_t> samples(2000, 0);
    // Bytes 0 to 639 are 255 and the rest 0, so page 0 has green on row 113 and the page at 640
    // has it on row 368.
    std::fill(samples.begin(), samples.begin() + 640, 255);
    std::string path = WriteTempFile(CanonicalWav(samples));
    // RunViewer expects an open file and the values set below, which InspectWavFile would
    // otherwise provide.
    ASSERT_TRUE(OpenDataFile(path.c_str()));
    gDataRegion = {44, 2000};
    gSampleRate = 11025;
    // Only the text for the information bar; the open file is the temporary one.
    gFilePath = "SONG.WAV";
  }

  void TearDown() override {
    // A way out that skips the viewer's shutdown leaves the mode on.
    if (DisplayOpen()) CloseGraph();
    // RunViewer closes the file when Esc ends it, so this matters for the run that Ctrl-C cuts
    // short.
    if (DataFileOpen()) CloseDataFile({0, 0});
  }
};

uint8_t PixelAt(const std::vector<uint8_t>& frame, int x, int y) {
  return frame[static_cast<size_t>(y) * kScreenWidth + x];
}

// A point inside the plot band. On the page at 640 the bars run down from row 240, so nothing is
// drawn over row 200 there and only the clearing of the band can remove the mark.
constexpr int kScribbleX = 5;
constexpr int kScribbleY = 200;
constexpr uint8_t kScribbleColour = 13;  // a colour the viewer never draws

TEST_F(RunViewerTest, RedrawsAfterEveryKeyAndOnceMoreForEsc) {
  // Right and Up change the state, q and the function key do not, and the Right after Esc must
  // stay unread.
  UseHeadlessDisplay({ExtendedKey(kRightScan), CodeKey('q'), ExtendedKey(FunctionKeyScan(1)),
                      ExtendedKey(kUpScan), CodeKey(kEscKey), ExtendedKey(kRightScan)});
  std::vector<ViewerState> statesAtKey;
  // Marks the screen while a key is awaited: only a redraw after the key
  // removes the mark again.
  SetHeadlessKeyHook([&](size_t) {
    // Runs before the awaited key takes effect, so the first entry is the starting state and each
    // later one is the result of the key before.
    statesAtKey.push_back(gViewerState);
    ScreenPixels()[kScribbleY * kScreenWidth + kScribbleX] = kScribbleColour;
  });
  CapturedRun run = RunCaptured(RunViewer);

  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.text, "");
  // q and the function key give the repeated {640, 90}; Up gives the 91 seen while Esc is awaited.
  const std::vector<ViewerState> expected = {{0, 90}, {640, 90}, {640, 90}, {640, 90}, {640, 91}};
  EXPECT_EQ(statesAtKey, expected);  // Esc ended the loop: the key after it was never read
  EXPECT_EQ(gViewerState, (ViewerState{640, 91}));

  const HeadlessDisplayLog& log = HeadlessLog();
  // One frame for each key awaited, an extended key counting once although it is read as two
  // codes.
  ASSERT_EQ(log.framesAtKey.size(), 5u);
  EXPECT_EQ(PixelAt(log.framesAtKey[0], 0, 470), 7);  // the information bar
  // The first page's samples of 255 cover the upper frame line.
  EXPECT_EQ(PixelAt(log.framesAtKey[0], 0, 113), 2);
  // Column 0 falls in a gap of the dotted marker, so the green bar shows on row 150.
  EXPECT_EQ(PixelAt(log.framesAtKey[0], 0, 150), 2);  // the marker's gap at level 90
  for (size_t i = 1; i < log.framesAtKey.size(); ++i) {
    SCOPED_TRACE(i);
    // Samples of 0 reach the lower frame line, which proves that the second page is on the screen.
    EXPECT_EQ(PixelAt(log.framesAtKey[i], 0, 368), 2);
    // The mark made before the previous key is gone, even where that key left the state unchanged.
    EXPECT_NE(PixelAt(log.framesAtKey[i], kScribbleX, kScribbleY), kScribbleColour);
  }
  // Level 91 gives row 240 - 91 = 149, and column 2 is the marker's first dot.
  EXPECT_EQ(PixelAt(log.framesAtKey[4], 2, 149), 14);  // the marker one row up after Up
  ASSERT_FALSE(log.frameAtClose.empty());
  // The last mark was made while Esc was awaited, so its absence shows that Esc redrew the page
  // before the display closed.
  EXPECT_NE(PixelAt(log.frameAtClose, kScribbleX, kScribbleY), kScribbleColour);

  EXPECT_FALSE(DataFileOpen());
  EXPECT_FALSE(DisplayOpen());
  EXPECT_EQ(log.closes, 1);
  EXPECT_EQ(ScreenPixels(), nullptr);
}

TEST_F(RunViewerTest, ExtendedKeyWithEscCodeEndsTheViewer) {
  // The loop compares the second code with Esc after the leading 0 has been replaced, so this
  // extended key ends it as well.
  UseHeadlessDisplay({ExtendedKey(kEscKey), ExtendedKey(kRightScan)});
  CapturedRun run = RunCaptured(RunViewer);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(HeadlessLog().framesAtKey.size(), 1u);
  // StepViewer has no case for this code, so the starting state is unchanged.
  EXPECT_EQ(gViewerState, (ViewerState{0, 90}));
  EXPECT_FALSE(DataFileOpen());
  EXPECT_FALSE(DisplayOpen());
}

TEST_F(RunViewerTest, CtrlCEndsAtOnceWithoutTheViewersShutdown) {
  // Right is handled as usual first, and the break arrives while the loop waits for its next key.
  UseHeadlessDisplay({ExtendedKey(kRightScan), {KeyInput::kBreak, 0}});
  CapturedRun run = RunCaptured(RunViewer);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.text, "^C\n");
  // The run ends inside the key read, so RunViewer never reaches its closing calls. The file and
  // the display stay open, and TearDown closes them.
  EXPECT_TRUE(DataFileOpen());
  EXPECT_TRUE(DisplayOpen());
}

}  // namespace
