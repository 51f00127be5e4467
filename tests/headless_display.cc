// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tests/headless_display.h"

#include <utility>

#include "os/test_seam.h"
#include "screen/framebuffer.h"

namespace {

// Plays the part of a display behind the backend interface, keeping its state in file-level
// variables that are reset each time it is installed. A frame handed over replaces the one before,
// and each key read logs the newest frame before it answers from the script.
constexpr size_t kFrameBytes = static_cast<size_t>(kScreenWidth) * kScreenHeight;

std::vector<KeyInput> gScript;
size_t gNextKey = 0;
bool gRefuseOpen = false;
std::function<void(size_t)> gKeyHook;
HeadlessDisplayLog gLog;
std::vector<uint8_t> gPresented;

const char* OpenHeadless(const char*, const DisplayHost*) {
  if (gRefuseOpen) return "refused by the test";
  ++gLog.opens;
  return nullptr;
}

void HandOverHeadless(const DisplayFrame* frame) {
  gPresented.assign(frame->pixels, frame->pixels + kFrameBytes);
}

KeyInput WaitForHeadlessKey() {
  gLog.framesAtKey.push_back(gPresented);
  size_t index = gNextKey++;
  // The frame is logged and the index moved on before the hook runs, so a hook can already find
  // this key's frame in the log.
  if (gKeyHook) gKeyHook(index);
  // A loop that reads past the script must still end, as it would for a user.
  return index < gScript.size() ? gScript[index] : CodeKey(kEscKey);
}

void CloseHeadless() {
  ++gLog.closes;
  // Copied from the screen itself, so drawing that was never handed over shows here too.
  if (const uint8_t* screen = ScreenPixels())
    gLog.frameAtClose.assign(screen, screen + kFrameBytes);
}

const DisplayBackend kHeadlessDisplay = {
    .interfaceVersion = kDisplayInterfaceVersion,
    .open = OpenHeadless,
    .handOver = HandOverHeadless,
    .waitForKey = WaitForHeadlessKey,
    .close = CloseHeadless,
};
const DisplayBackend* const kOnlyBackend[] = {&kHeadlessDisplay};

}  // namespace

void UseHeadlessDisplay(std::vector<KeyInput> keys, bool refuseOpen) {
  gScript = std::move(keys);
  gNextKey = 0;
  gRefuseOpen = refuseOpen;
  gKeyHook = nullptr;
  gLog = {};
  gPresented.clear();
  UseDisplayBackendsForTest(kOnlyBackend, 1);
}

void SetHeadlessKeyHook(std::function<void(size_t)> hook) {
  gKeyHook = std::move(hook);
}

const HeadlessDisplayLog& HeadlessLog() {
  return gLog;
}
