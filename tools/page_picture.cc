// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_picture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "display/term/image.h"
#include "display/term/term_encode.h"
#include "display/term/term_layout.h"
#include "display/term/term_probe.h"
#include "display/term/term_text.h"
#include "os/console.h"
#include "os/terminal_keys.h"
#include "screen/framebuffer.h"
#include "screen/png.h"
#include "screen/shrink.h"
#include "viewer/page_render.h"
#include "wav/wav_inspect.h"

namespace {

// The longest the terminal is given to answer once the picture is sent: until
// then it has not drawn it all, and an answer coming later would be read by
// the shell as typed input.
constexpr long kDrawnWaitMs = 2000;
constexpr long kFirstKittyId = 1000;
constexpr long kKittyIds = 2000000000;

// The picture's terminal is the program's own: keys typed meanwhile are
// dropped, but a Ctrl-C, as a signal or as a key in raw mode, ends the
// program here with the terminal given back.
const TermAsking kAskingConsole = {
    .context = nullptr,
    .write = [](void*, const char* bytes, size_t length) { WriteConsoleBytes(bytes, length); },
    .next = [](void*, long deadlineMs) { return NextTerminalInput(deadlineMs); },
    .other =
        [](void*, const TerminalInput& input) {
          if (input.kind == TerminalInput::kKey && input.key.kind == KeyInput::kBreak) NoteBreak();
          CheckBreak();
        },
};

}  // namespace

bool DrawViewerFrame(int32_t position, int8_t level) {
  if (!AllocateScreen()) return false;
  DrawInfoBar(gFilePath, gSampleRate);
  DrawPage(position, level);
  return true;
}

std::string ScreenPng(int width, int height) {
  const uint8_t* pixels = ScreenPixels();
  std::vector<uint8_t> resampled;
  if (width != kScreenWidth || height != kScreenHeight) {
    resampled.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    ResampleFrame(pixels, width, height, resampled.data());
    pixels = resampled.data();
  }
  std::string png;
  EncodePalettedPng(pixels, width, height, ZlibCompress, AppendPngToString, &png);
  return png;
}

void ShowScreenInTerminal() {
  TermFacts facts = KnownTermFacts();
  // The answers come on standard input only where it is the terminal too.
  const bool asking = isatty(STDIN_FILENO) != 0;
  bool answered = false;
  if (asking) {
    HoldRawMode(true);
    answered = AskTerminal(&facts, kAskingConsole, MonotonicMs() + kReplyWaitMs);
  }
  TermSetup setup = DecideTermSetup(facts);
  AskTmuxViewers(&setup.traits, kStandardTermProbe, facts.tmuxPane);
  TermEncoder encoder;
  encoder.textShownAs = TextShownAs(setup.utf8Text, setup.boxedText);
  // The picture stays on the screen: in kitty, under an id no earlier picture
  // (nor the viewer's frame) has, so that neither replaces the other.
  // In 64 bits: a 32-bit long overflows at the millisecond count times 1000,
  // and kitty refuses the negative id that leaves.
  encoder.kittyImageId = kFirstKittyId + (int64_t{MonotonicMs()} * 1000 + getpid()) % kKittyIds;

  // The picture takes the rows at the bottom of the screen, scrolled up into
  // view, and the shell's prompt the last row under it: where the cursor is
  // cannot be asked.
  const TermSize screen = TerminalSize();
  TermSize room = screen;
  room.rows = std::max(screen.rows - 1, 1);
  room.pixelHeight = screen.pixelHeight * room.rows / screen.rows;
  FrameLayout layout = LayOutFrame(ChooseTermMode(setup.traits), setup.traits.multiplexer, room,
                                   setup.sixelMaxWidth, setup.sixelMaxHeight);
  layout.place.left = 0;
  layout.place.top = std::max(room.rows - layout.place.rows, 0);
  SetTermLayout(&encoder, layout.mode, setup.colours, layout.place);

  std::string out;
  AppendCursorTo(&out, 0, screen.rows - 1);
  out.append(static_cast<size_t>(layout.place.rows), '\n');
  EncodeTermFrame(&encoder, ScreenPixels(), FrameTexts(ScreenFrame()), &out);
  out.append("\x1b[0m");
  AppendCursorTo(&out, 0, screen.rows - 1);
  // Answered after the picture, once the terminal has read it all; where the
  // first answer is still owed, that one does.
  if (answered) out.append(kAttributesQuery);
  WriteConsoleBytes(out.data(), out.size());
  if (asking) {
    AwaitAttributes(nullptr, kAskingConsole, MonotonicMs() + kDrawnWaitMs);
    HoldRawMode(false);
  }
}
