// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_encode.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/framebuffer.h"

namespace {

// Which rows of an image go again: those made from a changed frame row, in
// whole cells where the image must start at one, cut at the image's bottom.
TEST(TermEncode, ChangedImageRows) {
  struct {
    const char* name;
    std::vector<int> changed;  // frame rows
    int height, unit;
    std::vector<ImageRows> rows;
  } table[] = {
      {"nothing", {}, 480, 1, {}},
      {"status and band", {10, 17, 113, 368}, 480, 1, {{10, 11}, {17, 18}, {113, 114}, {368, 369}}},
      {"neighbours join", {10, 11, 12}, 480, 1, {{10, 13}}},
      {"whole cells", {10, 17, 113, 368}, 480, 13, {{0, 26}, {104, 117}, {364, 377}}},
      {"cells that touch join", {12, 13}, 480, 13, {{0, 26}}},
      {"the last cell cut", {479}, 480, 13, {{468, 480}}},
      {"scale 2", {10}, 960, 1, {{20, 22}}},
      {"shrunk", {11}, 240, 1, {{5, 6}}},
      {"shrunk in cells", {0, 479}, 330, 16, {{0, 16}, {320, 330}}},
  };
  for (const auto& row : table) {
    std::vector<bool> changed(kScreenHeight);
    for (int y : row.changed) changed[static_cast<size_t>(y)] = true;
    EXPECT_EQ(ChangedImageRows(changed, row.height, row.unit), row.rows) << row.name;
  }
}

}  // namespace
