// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "app/driver.h"

#include "display/display.h"
#include "os/console.h"
#include "os/exit_status.h"
#include "os/terminal_keys.h"
#include "viewer/viewer_nav.h"
#include "wav/wav_inspect.h"

namespace {

// Prints the usage text unless given exactly one argument; otherwise reports on the named file at
// the console and starts the viewer only if the next key is Enter.
constexpr const char* kUsageLines[] = {
    "USE: tonplot wavfile",
    "\r\n Control keys in graph mode:",
    " [Cursor-Left]",
    "[Cursor-Right] moving one page forward/back",
    "       [+] [-] moving 10 pages forward/back",
    "   [Cursor-Up]",
    " [Cursor-Down] change the \"sampling level\" ",
    "         [ESC] Quit",
};

}  // namespace

int RunProgram(int argc, const char* const* argv) {
  ErrorCount = 0;
  if (argc != 2) {
    for (const char* line : kUsageLines) WriteLine(line);
    return kExitOk;
  }
  TakeTerminal();
  ClearScreen();
  InspectWavFile(argv[1]);
  WriteLine("Press ENTER to view the WAV file or ESC for quit");
  // An extended key makes ReadKey return 0 first, so it ends the program here just as ESC does.
  if (ReadKey() != kEnterKey) return kExitOk;
  // OpenDisplay passes the stored title to the display it opens, so the title has to be set first.
  SetDisplayTitle("tonplot - " + gFilePath);
  RunViewer();
  return kExitOk;
}
