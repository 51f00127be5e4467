#include "display/display.h"

#include <dlfcn.h>
#include <unistd.h>

#include "os/console.h"
#include "os/terminal_keys.h"
#include "screen/framebuffer.h"

namespace {

// Desktop first: where a window can open, it is the better view. The terminal
// next: it needs standard input and output to be terminals. Each is a module
// beside the program, loaded only now, so the console phase never loads the
// window's or the terminal graphics' libraries.
constexpr const char* kBackendModules[] = {"tonplot-sdl.so", "tonplot-term.so"};

std::string gTitle = "tonplot";
const DisplayBackend* gOpenBackend = nullptr;
const DisplayBackend* const* gTestBackends = nullptr;
size_t gTestBackendCount = 0;
// The second code of an extended key, handed out by the next ReadKey.
int gPendingScanCode = -1;

// The modules are looked up only beside the executable, never in the current
// directory or on a path from the environment.
std::string ProgramDirectory() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string directory(path, static_cast<size_t>(length));
  return directory.substr(0, directory.rfind('/') + 1);
}

const DisplayBackend* LoadBackend(const std::string& directory, const char* module) {
  if (directory.empty()) return nullptr;
  void* handle = dlopen((directory + module).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  auto* backend = static_cast<const DisplayBackend*>(dlsym(handle, TONPLOT_DISPLAY_SYMBOL));
  // A loaded module stays loaded: its library may keep threads or handlers.
  return backend;
}

bool TryOpen(const DisplayBackend* backend) {
  if (!backend || !backend->open(gTitle.c_str())) return false;
  gOpenBackend = backend;
  return true;
}

// Hands the screen to the open backend and reads a key from it.
KeyInput ReadDisplayKey() {
  gOpenBackend->present(ScreenPixels());
  return gOpenBackend->readKey();
}

}  // namespace

void SetDisplayTitle(std::string title) {
  gTitle = std::move(title);
}

bool OpenDisplay() {
  if (gTestBackends) {
    for (size_t i = 0; i < gTestBackendCount; ++i) {
      if (TryOpen(gTestBackends[i])) return true;
    }
    return false;
  }
  std::string directory = ProgramDirectory();
  for (const char* module : kBackendModules) {
    if (TryOpen(LoadBackend(directory, module))) return true;
  }
  return false;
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
