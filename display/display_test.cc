// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "os/console.h"
#include "os/pc_keys.h"
#include "os/test_seam.h"
#include "screen/framebuffer.h"
#include "tests/piped_stdin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;

// An installed tree and a build tree side by side in a fresh directory.
class ModuleDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("tonplot-modules-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) +
            "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/lib/x86_64-linux-gnu/tonplot");
    fs::create_directories(root / "build");
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(ModuleDirectoryTest, InstalledTreeElseBesideTheProgram) {
  const std::string base = root.string();
  const std::string kRelative = "../lib/x86_64-linux-gnu/tonplot";
  struct Case {
    std::string program, moduleDirectory, expected;
  } cases[] = {
      {base + "/usr/bin/tonplot", kRelative, base + "/usr/lib/x86_64-linux-gnu/tonplot/"},
      // No module directory there: the build tree keeps the modules beside it.
      {base + "/build/tonplot", kRelative, base + "/build/"},
      // A prefix whose library directory has another name.
      {base + "/usr/bin/tonplot", "../lib/tonplot", base + "/usr/bin/"},
      {base + "/usr/bin/tonplot", "", base + "/usr/bin/"},
      // An unknown own path must never become a bare name, which dlopen would
      // look for on the library path, nor the current directory.
      {"", kRelative, ""},
      {"tonplot", kRelative, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayModuleDirectory(c.program, c.moduleDirectory), c.expected)
        << c.program << " with " << c.moduleDirectory;
  }
}

// The title reaches the desktop, which may read controls in it: the file's
// name is shown there, never obeyed.
TEST(DisplayTitle, NamesTheFileWithItsControlsAsBoxes) {
  static std::string opened;
  static const DisplayBackend recorder = {
      .interfaceVersion = kDisplayInterfaceVersion,
      .open = [](const char* title, const DisplayHost*) -> const char* {
        opened = title;
        return nullptr;
      },
      .handOver = [](const DisplayFrame*) {},
      .waitForKey = []() { return CodeKey(kEscKey); },
      .close = []() {},
  };
  const DisplayBackend* const backends[] = {&recorder};
  UseDisplayBackendsForTest(backends, 1);
  SetDisplayTitle("tonplot - a\x1b]2;X\x07\x9b\xc2\x9b\xc3\xa9\xff.wav");
  ASSERT_TRUE(OpenDisplay());
  CloseDisplay();
  UseDisplayBackendsForTest(nullptr, 0);
  SetDisplayTitle("tonplot");
  EXPECT_EQ(opened, "tonplot - a□]2;X□□□é□.wav");
}

// A display gets the screen's texts with the frame, for drawing them as
// text, and the program's table to call back through.
TEST(DisplayFrame, TheTextsTravelWithTheFrame) {
  static std::vector<std::string> texts;
  static const uint8_t* pixels = nullptr;
  static const DisplayHost* host = nullptr;
  static const DisplayBackend recorder = {
      .interfaceVersion = kDisplayInterfaceVersion,
      .open = [](const char*, const DisplayHost* given) -> const char* {
        host = given;
        return nullptr;
      },
      .handOver =
          [](const DisplayFrame* frame) {
            pixels = frame->pixels;
            texts.clear();
            for (size_t i = 0; i < frame->textCount; ++i) {
              const DisplayText& text = frame->texts[i];
              texts.push_back(std::to_string(text.x) + "," + std::to_string(text.y) + "," +
                              std::to_string(text.colour) + ":" +
                              std::string(text.text, text.length));
            }
          },
      .waitForKey = []() { return CodeKey('k'); },
      .close = []() {},
  };
  const DisplayBackend* const backends[] = {&recorder};
  UseDisplayBackendsForTest(backends, 1);
  ASSERT_TRUE(AllocateScreen());
  DrawText(5, 461, "File: a.wav", 4);
  DrawText(12, 10, " Position: 0", 15);
  DrawText(12, 10, " Position: 640", 15);
  ASSERT_TRUE(OpenDisplay());
  EXPECT_EQ(ReadKey(), 'k');
  CloseDisplay();
  UseDisplayBackendsForTest(nullptr, 0);
  EXPECT_EQ(pixels, ScreenPixels());
  FreeScreen();
  EXPECT_EQ(texts, (std::vector<std::string>{"5,461,4:File: a.wav", "12,10,15: Position: 640"}));
  ASSERT_NE(host, nullptr);
  EXPECT_NE(host->nextTerminalInput, nullptr);
  EXPECT_NE(host->haltWithLine, nullptr);
}

std::vector<int> ReadKeys(size_t count) {
  std::vector<int> codes;
  codes.reserve(count);
  for (size_t i = 0; i < count; ++i) codes.push_back(ReadKey());
  return codes;
}

// With no display open, ReadKey reads the terminal.
using ReadKeyFromTerminal = PipedStdin;

TEST_F(ReadKeyFromTerminal, ReadsKeysInOrderAndTheEndAsEsc) {
  // One chunk with several keys, a reply among them and a lone Esc at its end.
  Send("\033[Aab\r\033[?62c\033[6~\033\303\251\033"sv);
  CloseWriter();
  EXPECT_EQ(ReadKeys(12), (std::vector<int>{0, kUpScan, 'a', 'b', kEnterKey, 0, kPgDnScan, kEscKey,
                                            0xe9, kEscKey, kEscKey, kEscKey}));
}

TEST_F(ReadKeyFromTerminal, CtrlCWritesTheMarkAndEndsWith255) {
  std::string console;
  CaptureConsoleForTest(&console);
  Send("\003"sv);
  try {
    ReadKey();
    ADD_FAILURE() << "Ctrl-C did not end the program";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 255);
  }
  CaptureConsoleForTest(nullptr);
  EXPECT_EQ(console.substr(0, 2), "^C");
}

}  // namespace
