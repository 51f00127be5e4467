// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "graph/graph.h"

#include <cstdint>
#include <new>

#include "display/display.h"
#include "os/test_seam.h"
#include "screen/framebuffer.h"

// The driver image is only a signature: the framebuffer and the display
// backends do the driver's work, so registering it just proves the caller
// handed over the built-in image and not some other memory.
const unsigned char EgaVgaDriver[] = {'t', 'o', 'n', 'p', 'l', 'o', 't', ' ',  'E',
                                      'G', 'A', 'V', 'G', 'A', ' ', '6', '4',  '0',
                                      'x', '4', '8', '0', 'x', '1', '6', 0x1A, 0x00};

namespace {

constexpr int kWorkBufferSize = 4096;
constexpr uint16_t kSolidPattern = 0xFFFF;
constexpr uint16_t kDottedPattern = 0xCCCC;
constexpr int kDefaultColour = 15;

// What the driver file would be called; it names the driver in the -4 text
// only once the mode has been entered.
constexpr const char* kDriverFileName = "EGAVGA.BGI";

int gResult = grOk;
bool gDriverRegistered = false;
bool gFailNextAllocation = false;
std::string gDriverFileName;
uint8_t* gWorkBuffer = nullptr;
uint8_t gColour = kDefaultColour;
uint16_t gLinePattern = kSolidPattern;
uint8_t gFillColour = kDefaultColour;

// Colour numbers are four bits wide on this display.
uint8_t ColourNumber(int colour) {
  return static_cast<uint8_t>(colour & 0x0F);
}

bool IsBuiltInDriver(const unsigned char* image) {
  for (size_t i = 0; i < sizeof EgaVgaDriver; ++i) {
    if (image[i] != EgaVgaDriver[i]) return false;
  }
  return true;
}

uint8_t* AllocateWorkBuffer() {
  if (gFailNextAllocation) {
    gFailNextAllocation = false;
    return nullptr;
  }
  return new (std::nothrow) uint8_t[kWorkBufferSize];
}

void FreeGraphMemory() {
  FreeScreen();
  delete[] gWorkBuffer;
  gWorkBuffer = nullptr;
}

}  // namespace

int RegisterBGIdriver(const void* driver) {
  if (driver == nullptr || !IsBuiltInDriver(static_cast<const unsigned char*>(driver))) {
    gResult = grInvalidDriver;
    return grInvalidDriver;
  }
  gDriverRegistered = true;
  return 0;
}

void InitGraph(int* driver, int* mode, const char* /*path*/) {
  if (*driver != VGA || *mode != VGAHi) {
    gResult = grInvalidMode;
    return;
  }
  // Drivers are never loaded from disk, so without a registered one there is
  // nothing to find on the path.
  if (!gDriverRegistered) {
    gResult = grFileNotFound;
    return;
  }
  CloseGraph();
  gWorkBuffer = AllocateWorkBuffer();
  if (gWorkBuffer == nullptr || !AllocateScreen()) {
    FreeGraphMemory();
    gResult = grNoLoadMem;
    return;
  }
  if (!OpenDisplay()) {
    FreeGraphMemory();
    gResult = grNotDetected;
    return;
  }
  gDriverFileName = kDriverFileName;
  gColour = kDefaultColour;
  gLinePattern = kSolidPattern;
  gFillColour = kDefaultColour;
  gResult = grOk;
}

int GraphResult() {
  const int result = gResult;
  gResult = grOk;
  return result;
}

std::string GraphErrorMsg(int code) {
  switch (code) {
    case grOk:
      return "No error";
    case grInvalidDriver:
      return "Invalid device driver file (" + gDriverFileName + ")";
    case grNoLoadMem:
      return "Not enough memory to load driver";
    default:
      return "Graphics error (" + std::to_string(code) + ")";
  }
}

void CloseGraph() {
  CloseDisplay();
  FreeGraphMemory();
}

void SetColor(int colour) {
  gColour = ColourNumber(colour);
}

void SetLineStyle(int style, unsigned pattern, int /*thickness*/) {
  switch (style) {
    case SolidLn:
      gLinePattern = kSolidPattern;
      break;
    case DottedLn:
      gLinePattern = kDottedPattern;
      break;
    case UserBitLn:
      gLinePattern = static_cast<uint16_t>(pattern);
      break;
    default:
      gResult = grError;
  }
}

void Line(int x1, int y1, int x2, int y2) {
  DrawLine(x1, y1, x2, y2, gColour, gLinePattern);
}

void SetFillStyle(int pattern, int colour) {
  if (pattern != SolidFill) {
    gResult = grError;
    return;
  }
  gFillColour = ColourNumber(colour);
}

void Bar(int x1, int y1, int x2, int y2) {
  FillRect(x1, y1, x2, y2, gFillColour);
}

void OutTextXY(int x, int y, std::string_view text) {
  DrawText(x, y, text, gColour);
}

void FailNextGraphAllocationForTest() {
  gFailNextAllocation = true;
}
