// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The desktop window display: shows the frame in an SDL2 window at an integer
// scale, turns the window's keys and the wheel's notches into PC keyboard
// codes, and reads out the sample under the pointer in the window's title.
// Built as a module that is loaded only when the graphics mode is entered.

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/desktop.h"
#include "display/display_seam.h"
#include "display/sdl/sdl_keys.h"
#include "os/exit_status.h"
#include "screen/framebuffer.h"
#include "screen/palette.h"

namespace {

/// How long a wait for events lasts before a Ctrl-C from the terminal is looked
/// at again.
constexpr int kBreakPollMs = 50;
/// Room left around the window on the desktop for its title bar and borders.
constexpr int kDesktopMargin = 64;
/// Assumed when the display does not report its refresh rate.
constexpr int kDefaultRefreshHz = 60;

/// Everything the window holds while it is open: set up by Open, dropped by
/// CloseWindow (or by a failed Open) with `= {}`.
struct WindowView {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  /// The palette as ARGB8888 pixels.
  uint32_t colourTable[16] = {};
  /// The newest frame handed over, as colour numbers; null before the first.
  const uint8_t* framePixels = nullptr;
  /// True while the window does not show it.
  bool frameWaiting = false;
  /// When the window was last brought up to date (SDL ticks).
  uint64_t lastShowMs = 0;
  /// The display's refresh interval: while keys arrive, the window is brought
  /// up to date at most this often.
  uint32_t refreshMs = 1000 / kDefaultRefreshHz;
  /// An Alt+key press already delivered its code: its text must not be read
  /// as a second key.
  bool dropNextText = false;
  /// The codes of the last text event, and the next of them to hand out.
  TextCodes text = {};
  size_t textNext = 0;
  /// The wheel's scrolling short of a notch, and the notches still to hand
  /// out as keys.
  WheelSum wheel = {};
  KeyInput wheelKey = {};
  int wheelNotches = 0;
  /// The title the window names the file by, without the readout.
  std::string title;
  /// The page of the newest frame, and the frame column under the pointer
  /// (-1: the pointer is off the frame).
  const ShownPage* page = nullptr;
  int pointerColumn = -1;
  /// The title last given to the window, and when (SDL ticks).
  std::string shownTitle;
  uint64_t titledMs = 0;
  /// The libX11 SDL uses, held while the window is open on an X server, and
  /// its functions that set the handlers.
  void* xlib = nullptr;
  XErrorHandler (*setXError)(XErrorHandler) = nullptr;
  XIOErrorHandler (*setXConnectionLost)(XIOErrorHandler) = nullptr;
  /// Xlib's handler for a lost connection before ours, given back at close.
  XIOErrorHandler previousXConnectionLost = nullptr;
};

WindowView gView;

// Global apart from the view: Xlib's error handlers take no context, and
// reach these from wherever Xlib reports, closing included.
/// The program's table, for the handlers' way out.
const DisplayHost* gHost = nullptr;
/// The window's X id: its destruction from outside is told from other errors.
Window gXWindow = 0;
/// Xlib's error handler before ours, for the errors that are not ours.
XErrorHandler gPreviousXError = nullptr;
/// Set while the window is being closed: a late wake-up's error is harmless.
bool gClosing = false;
/// Why the last Open failed, when SDL said so; global as the program reads it
/// after the failed Open has dropped the view.
std::string gWhyNot;

// Does not return.
void DisplayLost() {
  gHost->haltWithLine("Display lost.", kExitDisplayLost);
}

// Xlib's own handler prints its message and calls exit(1), which would leave
// the terminal we were started from in our modes.
int OnXConnectionLost(Display*) {
  DisplayLost();
  return 0;
}

int OnXError(Display* display, XErrorEvent* error) {
  // SDL wakes its wait for events with an event sent to the window over a
  // second connection to the server. The server may take a wake-up sent just
  // before the window was destroyed only after it, and refuse it as BadWindow:
  // harmless while closing, as the window is gone on purpose.
  if (gClosing) return 0;
  // Our own window gone while open: it was destroyed from outside.
  if (error->resourceid == gXWindow) DisplayLost();
  return gPreviousXError != nullptr ? gPreviousXError(display, error) : 0;
}

/// Puts our handlers in front of Xlib's, in the Xlib SDL uses. Before SDL
/// starts: SDL keeps the handler it finds and puts it back when it ends, which
/// is when a late wake-up's error arrives.
void CatchXErrors() {
  gView.xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (gView.xlib == nullptr) return;
  gView.setXError =
      reinterpret_cast<decltype(gView.setXError)>(dlsym(gView.xlib, "XSetErrorHandler"));
  gView.setXConnectionLost =
      reinterpret_cast<decltype(gView.setXConnectionLost)>(dlsym(gView.xlib, "XSetIOErrorHandler"));
  if (gView.setXError == nullptr || gView.setXConnectionLost == nullptr) return;
  gPreviousXError = gView.setXError(OnXError);
  gView.previousXConnectionLost = gView.setXConnectionLost(OnXConnectionLost);
}

/// Notes the window's X id, so that its destruction from outside is told from
/// any other error.
void WatchXWindow() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(gView.window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    gXWindow = info.info.x11.window;
  }
}

/// Gives the window the title as its _NET_WM_NAME, which is UTF-8 by
/// definition. SDL has libX11 convert the title in the program's locale, "C",
/// where libX11 refuses the characters it files under an 8-bit character set
/// that locale lacks (an en dash, a combining accent, U+200D, box drawing);
/// SDL then sets no _NET_WM_NAME at all, and the desktop shows WM_NAME, the
/// UTF-8 bytes read as Latin-1.
void NameXWindow(const char* title) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (gView.xlib == nullptr || SDL_GetWindowWMInfo(gView.window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  const auto internAtom =
      reinterpret_cast<decltype(&XInternAtom)>(dlsym(gView.xlib, "XInternAtom"));
  const auto changeProperty =
      reinterpret_cast<decltype(&XChangeProperty)>(dlsym(gView.xlib, "XChangeProperty"));
  if (internAtom == nullptr || changeProperty == nullptr) return;
  Display* display = info.info.x11.display;
  changeProperty(display, info.info.x11.window, internAtom(display, "_NET_WM_NAME", False),
                 internAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                 reinterpret_cast<const unsigned char*>(title),
                 static_cast<int>(std::strlen(title)));
}

/// Drops the view, once SDL has closed its connections: Xlib gets its own
/// handlers back.
void DropView() {
  if (gPreviousXError != nullptr) {
    gView.setXError(gPreviousXError);
    gView.setXConnectionLost(gView.previousXConnectionLost);
  }
  if (gView.xlib != nullptr) dlclose(gView.xlib);
  gXWindow = 0;
  gPreviousXError = nullptr;
  gView = {};
}

/// The largest integer scale at which the frame fits the usable desktop with a
/// margin; 1 when even that does not fit. The desktop is measured in the units
/// windows are sized in, which on a HiDPI Wayland output are its logical
/// pixels: the frame's physical scale comes from the renderer's output size.
int WindowScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int scale = 1;
  while (kScreenWidth * (scale + 1) + kDesktopMargin <= usable.w &&
         kScreenHeight * (scale + 1) + kDesktopMargin <= usable.h) {
    ++scale;
  }
  return scale;
}

/// The renderer for the video driver. X11 gives SDL a window framebuffer of
/// its own, which the software renderer fills with nothing to set up (~0.3 ms;
/// the accelerated path costs ~60 ms). SDL's Wayland driver has no such
/// framebuffer, so there the frame goes through whichever renderer it offers
/// (OpenGL through EGL, in software where Mesa has no GPU: ~50 ms to set up).
SDL_Renderer* CreateRenderer(const char* driver) {
  const bool windowFramebuffer = std::strcmp(driver, "x11") == 0;
  if (windowFramebuffer) {
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  }
  return SDL_CreateRenderer(gView.window, -1, windowFramebuffer ? SDL_RENDERER_SOFTWARE : 0);
}

void CloseWindow() {
  gClosing = true;
  if (gView.texture != nullptr) SDL_DestroyTexture(gView.texture);
  if (gView.renderer != nullptr) SDL_DestroyRenderer(gView.renderer);
  if (gView.window != nullptr) SDL_DestroyWindow(gView.window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  DropView();
  gClosing = false;
}

/// Converts the newest frame straight into the texture, its one copy, and
/// presents it.
void ShowFrame() {
  const uint8_t* frame = gView.framePixels;
  gView.frameWaiting = false;
  void* texturePixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(gView.texture, nullptr, &texturePixels, &pitch) != 0) return;
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* from = frame + y * kScreenWidth;
    auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texturePixels) + y * pitch);
    for (int x = 0; x < kScreenWidth; ++x) to[x] = gView.colourTable[from[x] & 0x0F];
  }
  SDL_UnlockTexture(gView.texture);
  SDL_SetRenderDrawColor(gView.renderer, 0, 0, 0, 255);
  SDL_RenderClear(gView.renderer);
  SDL_RenderCopy(gView.renderer, gView.texture, nullptr, nullptr);
  SDL_RenderPresent(gView.renderer);
  gView.lastShowMs = SDL_GetTicks64();
}

/// Why OpenWindow failed.
enum class WindowFailure : uint8_t { kNone, kInvisibleDriver, kNoWindow };

/// Opens the window, its renderer and the frame's texture on the video driver
/// SDL started with.
WindowFailure OpenWindow(const char* title) {
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL would otherwise settle for its invisible offscreen driver, and a window
  // there can never be seen or receive a key.
  if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
      std::strcmp(driver, "dummy") == 0) {
    return WindowFailure::kInvisibleDriver;
  }
  const int scale = WindowScale();
  // HiDPI: the window is sized in logical pixels and drawn in physical ones,
  // so the frame takes the largest whole scale the screen really has.
  gView.window = SDL_CreateWindow(
      title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
      kScreenHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (gView.window != nullptr) gView.renderer = CreateRenderer(driver);
  if (gView.renderer != nullptr) {
    gView.texture = SDL_CreateTexture(gView.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  }
  return gView.texture != nullptr ? WindowFailure::kNone : WindowFailure::kNoWindow;
}

const char* Open(const char* title, const DisplayHost* host) {
  gHost = host;
  // Never empty: the program loads this module only where a desktop is named.
  const char* drivers = DesktopDrivers();
  // Overriding: SDL's own environment variables would otherwise win, and the
  // program has no settings (a blurred or invisible frame is no choice).
  auto set = [](const char* hint, const char* value) {
    SDL_SetHintWithPriority(hint, value, SDL_HINT_OVERRIDE);
  };
  set(SDL_HINT_VIDEODRIVER, drivers);
  // SIGINT is the program's Ctrl-Break, not a request to close the window.
  set(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  set(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // SDL's defaults suit games: a viewer that waits for keys must not keep the
  // screen saver away or switch the desktop's compositor off.
  set(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  set(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (EnvironmentNames("DISPLAY")) CatchXErrors();

  // Standard error silenced: a display that turns us away (Xlib's
  // "Authorization required", a missing Wayland runtime directory, an EGL
  // without a driver) says so on stderr, but a failed probe must stay quiet so
  // the next display can start.
  const int savedStderr = dup(STDERR_FILENO);
  const int nullDevice = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (savedStderr >= 0 && nullDevice >= 0) dup2(nullDevice, STDERR_FILENO);
  const bool initialised = SDL_Init(SDL_INIT_VIDEO) == 0;
  const WindowFailure failure = initialised ? OpenWindow(title) : WindowFailure::kNone;
  if (savedStderr >= 0) {
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
  }
  if (nullDevice >= 0) close(nullDevice);

  if (!initialised) {
    gWhyNot = std::string("no desktop (unusable: ") + SDL_GetError() + ")";
    SDL_Quit();
    DropView();
    return gWhyNot.c_str();
  }
  if (failure == WindowFailure::kInvisibleDriver) {
    CloseWindow();
    return "no desktop (only an invisible video driver)";
  }
  // A logical size at whole scales keeps every VGA pixel a sharp square of
  // screen pixels in any window size, with black bars around it.
  if (failure == WindowFailure::kNoWindow ||
      SDL_SetTextureScaleMode(gView.texture, SDL_ScaleModeNearest) != 0 ||
      SDL_RenderSetLogicalSize(gView.renderer, kScreenWidth, kScreenHeight) != 0 ||
      SDL_RenderSetIntegerScale(gView.renderer, SDL_TRUE) != 0) {
    gWhyNot = std::string("no window: ") + SDL_GetError();
    CloseWindow();
    return gWhyNot.c_str();
  }

  // Shown only once it is watched and named: destroyed from outside before,
  // its error would be Xlib's exit; shown first, it would show the title SDL
  // gave it for a moment.
  WatchXWindow();
  NameXWindow(title);
  // Smaller, the frame would be cut off rather than scaled.
  SDL_SetWindowMinimumSize(gView.window, kScreenWidth, kScreenHeight);
  SDL_ShowWindow(gView.window);
  for (int c = 0; c < 16; ++c) {
    gView.colourTable[c] = 0xFF000000u | uint32_t{kVgaPalette[c].r} << 16 |
                           uint32_t{kVgaPalette[c].g} << 8 | kVgaPalette[c].b;
  }
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(gView.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    // Rounded up: never more than one frame a refresh.
    gView.refreshMs = (1000 + mode.refresh_rate - 1) / mode.refresh_rate;
  }
  gView.title = title;
  gView.shownTitle = title;
  SDL_StartTextInput();
  return nullptr;
}

void HandOver(const DisplayFrame* frame) {
  gView.framePixels = frame->pixels;
  gView.page = frame->page;
  gView.frameWaiting = true;
}

/// The title with the readout of the sample under the pointer, if it is over
/// the frame.
std::string WantedTitle() {
  if (gView.page == nullptr || gView.pointerColumn < 0) return gView.title;
  return gView.title + " - " + SampleReadout(*gView.page, gView.pointerColumn);
}

/// Notes where the pointer is, in the frame's own pixels: from the window's
/// coordinates, rounded down here. The event's own, already in the frame's
/// pixels, come a column too far under sdl2-compat for the right half of a
/// scaled frame pixel.
void NotePointer() {
  int windowX = 0;
  int windowY = 0;
  SDL_GetMouseState(&windowX, &windowY);
  float x = 0;
  float y = 0;
  SDL_RenderWindowToLogical(gView.renderer, windowX, windowY, &x, &y);
  const bool onFrame = x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
  gView.pointerColumn = onFrame ? static_cast<int>(std::floor(x)) : -1;
}

/// True while the title does not read out what is under the pointer now.
bool TitleDue() {
  return WantedTitle() != gView.shownTitle;
}

void ShowTitle() {
  gView.shownTitle = WantedTitle();
  SDL_SetWindowTitle(gView.window, gView.shownTitle.c_str());
  NameXWindow(gView.shownTitle.c_str());
  gView.titledMs = SDL_GetTicks64();
}

/// The key an event stands for; false for events that are no key.
bool KeyFromEvent(const SDL_Event& event, KeyInput* key) {
  switch (event.type) {
    case SDL_QUIT:
      // Closing the window is the same as leaving with Esc.
      *key = {KeyInput::kCode, kEscKey};
      return true;
    case SDL_KEYDOWN: {
      const PressedKey pressed = KeyFromPress(event.key.keysym.sym, event.key.keysym.mod);
      gView.dropNextText = pressed.dropsText;
      *key = pressed.key;
      return pressed.isKey;
    }
    case SDL_MOUSEWHEEL: {
      const int notches = AddWheelScroll(&gView.wheel, event.wheel.preciseX, event.wheel.preciseY,
                                         event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
      if (notches != 0) {
        gView.wheelKey = WheelNotchKey(notches > 0, (SDL_GetModState() & KMOD_CTRL) != 0);
        gView.wheelNotches = std::abs(notches);
      }
      return false;
    }
    case SDL_MOUSEMOTION:
      NotePointer();
      return false;
    case SDL_TEXTINPUT:
      if (gView.dropNextText) {
        gView.dropNextText = false;
        return false;
      }
      gView.text = CodesFromText(event.text.text);
      gView.textNext = 0;
      return false;
    case SDL_WINDOWEVENT:
      // A window mapped again or resized has lost its contents.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_SHOWN) {
        gView.frameWaiting = gView.framePixels != nullptr;
      }
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) gView.pointerColumn = -1;
      return false;
    default:
      return false;
  }
}

// The frame is shown here, while the key is awaited.
KeyInput WaitForKey() {
  for (;;) {
    if (gView.textNext < gView.text.count) return CodeKey(gView.text.codes[gView.textNext++]);
    if (gView.wheelNotches > 0) {
      --gView.wheelNotches;
      return gView.wheelKey;
    }
    if (gHost->breakPending()) return {KeyInput::kBreak, 0};
    int waitMs = kBreakPollMs;
    if (gView.frameWaiting) {
      // While keys arrive faster than the display refreshes, the window shows
      // one frame a refresh, never a backlog; the last key's frame follows at
      // most one refresh after it, once no key has come in the meantime.
      const uint64_t sinceShownMs = SDL_GetTicks64() - gView.lastShowMs;
      if (sinceShownMs >= gView.refreshMs) {
        ShowFrame();
      } else {
        waitMs = static_cast<int>(gView.refreshMs - sinceShownMs);
      }
    }
    // The title follows the pointer as the frame follows the keys: at most
    // once a refresh, with the latest place.
    if (TitleDue()) {
      const uint64_t sinceTitledMs = SDL_GetTicks64() - gView.titledMs;
      if (sinceTitledMs >= gView.refreshMs) {
        ShowTitle();
      } else {
        waitMs = std::min(waitMs, static_cast<int>(gView.refreshMs - sinceTitledMs));
      }
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, waitMs) == 0) continue;
    KeyInput key;
    if (KeyFromEvent(event, &key)) return key;
  }
}

}  // namespace

struct xkb_keymap;

/// SDL 2's Wayland driver looks a virtual keyboard's keys up in layout "none"
/// (0xFFFFFFFF) until the compositor's first modifiers event, and the first
/// keys of a keyboard that arrives while the window has the focus (wtype, an
/// on-screen keyboard) can come before it. libxkbcommon before 1.9 wraps
/// "none" to one past the last layout of a one-layout keymap and reads beyond
/// its end, so SDL 2.26 and 2.32 crash now and then. Here "none" is asked as
/// the first layout, the one a keyboard has before any modifiers event.
/// Exported, the one symbol beside the table, as that is what puts it in
/// libxkbcommon's place: the dynamic linker binds SDL's call to the first
/// exported definition in the module's load group, and the module is the
/// first of that group; a hidden definition would never be found.
// NOLINTNEXTLINE(readability-identifier-naming): libxkbcommon's name
extern "C" TONPLOT_MODULE_EXPORT int xkb_keymap_key_get_syms_by_level(xkb_keymap* keymap,
                                                                      uint32_t key, uint32_t layout,
                                                                      uint32_t level,
                                                                      const uint32_t** syms) {
  using Lookup = int (*)(xkb_keymap*, uint32_t, uint32_t, uint32_t, const uint32_t**);
  static const auto lookup =
      reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "xkb_keymap_key_get_syms_by_level"));
  constexpr uint32_t kNoLayout = 0xFFFFFFFF;
  if (lookup == nullptr) {
    *syms = nullptr;
    return 0;
  }
  return lookup(keymap, key, layout == kNoLayout ? 0 : layout, level, syms);
}

extern "C" TONPLOT_MODULE_EXPORT const DisplayBackend tonplot_display_backend = {
    .interfaceVersion = kDisplayInterfaceVersion,
    .open = Open,
    .handOver = HandOver,
    .waitForKey = WaitForKey,
    .close = CloseWindow,
};
