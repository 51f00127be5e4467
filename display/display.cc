// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/display.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "display/desktop.h"
#include "os/console.h"
#include "os/terminal_keys.h"
#include "os/test_seam.h"
#include "screen/framebuffer.h"
#include "screen/shown_text.h"

namespace {

// A display module in the program's module directory, and why its display
// cannot open here, asked before it is loaded (nullptr: only its open can
// tell).
struct BackendModule {
  const char* file;
  const char* (*whyNotHere)();
};

// Without a desktop named, a window cannot open, and loading the window
// module would only map its libraries.
const char* NoDesktopNamed() {
  return *DesktopDrivers() == '\0' ? "no desktop (DISPLAY and WAYLAND_DISPLAY unset)" : nullptr;
}

// Desktop first: where a window can open, it is the better view. The terminal
// next: it needs standard input and output to be terminals. Each module is
// loaded only now, so the console phase never loads the window's or the
// terminal graphics' libraries.
constexpr BackendModule kBackendModules[] = {
    {.file = "tonplot-sdl.so", .whyNotHere = NoDesktopNamed},
    {.file = "tonplot-term.so", .whyNotHere = nullptr},
};

std::string gTitle = "tonplot";
const DisplayBackend* gOpenBackend = nullptr;
const DisplayBackend* const* gTestBackends = nullptr;
size_t gTestBackendCount = 0;
// The second code of an extended key, handed out by the next ReadKey.
int gPendingScanCode = -1;
// The frame last handed to a display, and its texts.
DisplayFrame gFrame = {};
std::vector<DisplayText> gFrameTexts;
// What the page drawn last shows; none until a page is drawn.
ShownPage gShownPage = {};
bool gPageShown = false;

void WriteTerminal(const char* bytes, size_t length) {
  WriteConsoleBytes(bytes, length);
}

void HaltWithLineOf(const char* line, int status) {
  HaltWithLine(line, status);
}

// The program as a module sees it.
const DisplayHost kHost = {
    .writeTerminal = WriteTerminal,
    .addTerminalRestorer = AddTerminalRestorer,
    .giveTerminalBack = GiveTerminalBack,
    .breakPending = BreakPending,
    .haltWithLine = HaltWithLineOf,
    .holdRawMode = HoldRawMode,
    .nowMs = MonotonicMs,
    .noteRoundTrip = SetTerminalRoundTrip,
    .nextTerminalInput = NextTerminalInput,
};

// Where the program itself lies; the modules are looked up only from there,
// never in the current directory or on a path from the environment. The
// kernel's link names the file with every symlink resolved.
std::string ProgramPath() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

bool DebugWanted() {
  const char* value = std::getenv("TONPLOT_DEBUG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// Loads one module from the directory and opens its display. Nullptr when it
// started, else why it was passed over; reason keeps a text made here.
const char* OpenModule(const BackendModule& module, const std::string& directory,
                       std::string& reason) {
  if (module.whyNotHere != nullptr) {
    if (const char* whyNot = module.whyNotHere()) return whyNot;
  }
  // A bare name would send dlopen down the library search path.
  if (directory.empty()) return "the program's own directory is unknown";
  const std::string path = directory + module.file;
  if (access(path.c_str(), F_OK) != 0) {
    reason = "module not found at " + path;
    return reason.c_str();
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // A loaded module stays loaded, even one that is passed over: its library
  // may keep threads or handlers.
  auto* backend =
      handle ? static_cast<const DisplayBackend*>(dlsym(handle, TONPLOT_DISPLAY_SYMBOL)) : nullptr;
  if (backend == nullptr) {
    const char* error = dlerror();
    reason = error ? error : "cannot load " + path;
    return reason.c_str();
  }
  if (backend->interfaceVersion != kDisplayInterfaceVersion) {
    reason = "interface version " + std::to_string(backend->interfaceVersion) + " not " +
             std::to_string(kDisplayInterfaceVersion);
    return reason.c_str();
  }
  const char* whyNot = backend->open(gTitle.c_str(), &kHost);
  if (whyNot == nullptr) gOpenBackend = backend;
  return whyNot;
}

// Hands the screen to the open backend and waits for a key from it, which
// shows the screen meanwhile.
KeyInput ReadDisplayKey() {
  gOpenBackend->handOver(&ScreenFrame());
  return gOpenBackend->waitForKey();
}

}  // namespace

void SetDisplayTitle(std::string_view title) {
  // The title names the file, and a file's name may hold anything: the
  // desktop is given only what it can show as text.
  gTitle = ShownText(title, ShownAs::kUtf8);
}

void SetShownPage(const ShownPage& page) {
  gShownPage = page;
  gPageShown = true;
}

bool OpenDisplay() {
  if (gTestBackends) {
    for (size_t i = 0; i < gTestBackendCount; ++i) {
      if (gTestBackends[i]->open(gTitle.c_str(), &kHost) == nullptr) {
        gOpenBackend = gTestBackends[i];
        return true;
      }
    }
    return false;
  }
  // Probing is quiet; only on request does each display passed over say why,
  // on standard error, so the screen the user sees stays the same.
  const bool debug = DebugWanted();
  const std::string directory = DisplayModuleDirectory(ProgramPath(), TONPLOT_MODULE_DIR);
  std::string reason;
  for (const BackendModule& module : kBackendModules) {
    const char* whyNot = OpenModule(module, directory, reason);
    if (whyNot == nullptr) return true;
    // The reason may name a path, which may hold anything.
    if (debug) {
      std::fprintf(stderr, "tonplot: %s passed over: %s\n", module.file,
                   ShownText(whyNot, ShownAs::kUtf8).c_str());
    }
  }
  return false;
}

std::string DisplayModuleDirectory(const std::string& programPath,
                                   const std::string& moduleDirectory) {
  const std::filesystem::path programDirectory = std::filesystem::path(programPath).parent_path();
  if (!programDirectory.is_absolute()) return {};
  std::filesystem::path installed = (programDirectory / moduleDirectory).lexically_normal();
  std::error_code error;
  if (!std::filesystem::is_directory(installed, error)) installed = programDirectory;
  return (installed / "").string();
}

const DisplayFrame& ScreenFrame() {
  gFrameTexts.clear();
  for (size_t i = 0; i < ScreenTextRunCount(); ++i) {
    const TextRunView run = ScreenTextRunAt(i);
    gFrameTexts.push_back({run.x, run.y, run.colour, run.text, run.length});
  }
  gFrame = {ScreenPixels(), gFrameTexts.data(), gFrameTexts.size(),
            gPageShown ? &gShownPage : nullptr};
  return gFrame;
}

bool DisplayOpen() {
  return gOpenBackend != nullptr;
}

int ReadKey() {
  if (gPendingScanCode >= 0) {
    int scanCode = gPendingScanCode;
    gPendingScanCode = -1;
    return scanCode;
  }
  CheckBreak();
  KeyInput key = gOpenBackend ? ReadDisplayKey() : ReadTerminalKey();
  if (key.kind == KeyInput::kBreak) NoteBreak();
  CheckBreak();
  if (key.kind == KeyInput::kExtended) {
    gPendingScanCode = key.code;
    return 0;
  }
  return key.code;
}

void CloseDisplay() {
  if (!gOpenBackend) return;
  const DisplayBackend* backend = gOpenBackend;
  gOpenBackend = nullptr;
  backend->close();
}

void UseDisplayBackendsForTest(const DisplayBackend* const* backends, size_t count) {
  gTestBackends = backends;
  gTestBackendCount = count;
}
