// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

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

}  // namespace
