// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal display: where no desktop is reachable (over SSH, on the Linux
// console) the frame is drawn inside the terminal, as pixel graphics where the
// terminal has them and as block symbols otherwise, and the keys come from the
// terminal. Built as a module that is loaded only when the graphics mode is
// entered. This file only wires the parts to the terminal: what the terminal
// gets is decided in term_detect, where the frame goes in term_layout, when it
// is drawn in term_pace, and what signals do in job_control.

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <string>

#include "display/display_seam.h"
#include "display/term/job_control.h"
#include "display/term/term_colour.h"
#include "display/term/term_detect.h"
#include "display/term/term_encode.h"
#include "display/term/term_layout.h"
#include "display/term/term_pace.h"
#include "display/term/term_probe.h"
#include "display/term/term_readout.h"
#include "display/term/term_text.h"

namespace {

constexpr const char kClearScreen[] = "\x1b[0m\x1b[2J";
// Terminals that know synchronised updates show the frame in one piece;
// others ignore the request.
constexpr const char kBeginUpdate[] = "\x1b[?2026h";
constexpr const char kEndUpdate[] = "\x1b[?2026l";

const DisplayHost* gHost = nullptr;
// What is known of the terminal, and what it gets, decided at open and again
// when its answer comes late. Inside tmux the terminals attached to our pane
// are asked about again at every layout: one attached since then, which
// resizes the pane where its size differs, may have no sixel.
TermFacts gFacts = {};
TermSetup gSetup = {};
std::string gTmuxPane;
DisplayFrame gFrame = {};
TermPace gPace = {};
// Keys typed while the queries at open were answered, handed out first.
std::deque<KeyInput> gKeysTypedAtOpen;
std::string gOutput;

void Write(const char* bytes, size_t length) {
  gHost->writeTerminal(bytes, length);
}

void Write(const std::string& bytes) {
  Write(bytes.data(), bytes.size());
}

// Steps the pacing, and tells the view how many answers it is owed.
void Step(PaceEvent event) {
  const long now = MonotonicMs();
  gPace = StepPace(gPace, event, now);
  OweAnswers(gPace.owed, OwedAnswersDueMs(gPace, now));
}

// Sends the queries and reads the answers, until the attributes (answered
// last) or the wait's end. An answer that comes later still counts.
void AskTerminal() {
  Write(kTermQueries.data(), kTermQueries.size());
  Step(PaceEvent::kQuerySent);
  const long deadline = MonotonicMs() + kReplyWaitMs;
  for (;;) {
    const TerminalInput input = gHost->nextTerminalInput(deadline);
    if (input.kind == TerminalInput::kTimeout) return;
    if (input.kind == TerminalInput::kKey) gKeysTypedAtOpen.push_back(input.key);
    if (input.kind == TerminalInput::kAnswer) {
      gFacts = WithAnswer(gFacts, input.answer);
      if (input.answer.kind == TerminalAnswer::kAttributes) {
        Step(PaceEvent::kAnswered);
        return;
      }
    }
  }
}

void LayOut() {
  if (gSetup.traits.multiplexer == kTmux && gSetup.traits.repliedSixel) {
    gSetup.traits.viewersSixel = AskTmuxViewersSixel(gTmuxPane);
  }
  const TermSize size = TerminalSize();
  const FrameLayout layout = LayOutFrame(ChooseTermMode(gSetup.traits), gSetup.traits.multiplexer,
                                         size, gSetup.sixelMaxWidth, gSetup.sixelMaxHeight);
  SetTermLayout(layout.mode, gSetup.colours, layout.place);
  SetReadoutPlace(layout.place, size.rows);
}

void SetPalette() {
  if (gSetup.linuxPalette) Write(LinuxConsolePalette());
}

void DrawFrame() {
  gOutput.assign(kBeginUpdate);
  EncodeTermFrame(gFrame.pixels, FrameTexts(gFrame), &gOutput);
  gOutput.append(kEndUpdate);
  if (gPace.answers) gOutput.append(kAttributesQuery);
  Write(gOutput);
  Step(PaceEvent::kFrameSent);
}

// The readout row is written apart from the frames: it changes no cell of
// the frame, so no frame is sent for it.
void WriteReadout() {
  std::string bytes;
  AppendReadout(gFrame, MonotonicMs(), &bytes);
  Write(bytes);
}

// After a resize, or a continue after a stop that gave the terminal back: the
// raw mode and the console's palette are put back too, and the frame is
// fitted and drawn anew on a cleared screen.
void Redraw() {
  gHost->holdRawMode(true);
  if (gPace.owed > 0 && OwedAnswers() == 0) Step(PaceEvent::kAnswersReadAway);
  LayOut();
  Write(kClearScreen, sizeof kClearScreen - 1);
  SetPalette();
  ForgetTermScreen();
  Step(PaceEvent::kScreenCleared);
}

// An answer read while the view is shown. The first attributes answer may
// come after the open stopped waiting for it (a long round trip): what the
// terminal gets is decided again, and a new mode is drawn from a cleared
// screen.
void TakeAnswer(const TerminalAnswer& answer) {
  if (answer.kind == TerminalAnswer::kSixelLimit) {
    gFacts = WithAnswer(gFacts, answer);
    return;
  }
  Step(PaceEvent::kAnswered);
  if (gFacts.attributes) return;
  gFacts = WithAnswer(gFacts, answer);
  TermSetup setup = DecideTermSetup(gFacts);
  setup.traits.viewersSixel = gSetup.traits.viewersSixel;
  const bool changed = ChooseTermMode(setup.traits) != ChooseTermMode(gSetup.traits) ||
                       setup.sixelMaxWidth != gSetup.sixelMaxWidth ||
                       setup.sixelMaxHeight != gSetup.sixelMaxHeight;
  gSetup = setup;
  if (changed) Redraw();
}

const char* Open(const char*, const DisplayHost* host) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return "not a terminal (standard input and output must both be one)";
  }
  gHost = host;
  host->holdRawMode(true);

  gFacts = KnownTermFacts();
  gKeysTypedAtOpen.clear();
  gPace = StartPace();
  AskTerminal();
  gSetup = DecideTermSetup(gFacts);
  gTmuxPane = gFacts.tmuxPane != nullptr ? gFacts.tmuxPane : "";
  SetTextBoxed(gSetup.boxedText);

  LayOut();
  WatchJobControl();
  const MouseReports mouse = !gSetup.mouseReports         ? MouseReports::kNone
                             : PointerMotionWanted(gPace) ? MouseReports::kMoves
                                                          : MouseReports::kPresses;
  PrepareView(host, ChooseTermMode(gSetup.traits) == kTermKitty, gSetup.linuxPalette, mouse,
              LeaveAnswerWaitMs(gPace));
  ShowView();
  SetPalette();
  return nullptr;
}

void HandOver(const DisplayFrame* frame) {
  gFrame = *frame;
  Step(PaceEvent::kFrameHandedOver);
}

KeyInput NextKey() {
  for (;;) {
    if (TakeRedrawRequest()) Redraw();
    if (!gKeysTypedAtOpen.empty()) {
      const KeyInput key = gKeysTypedAtOpen.front();
      gKeysTypedAtOpen.pop_front();
      return key;
    }
    // The reader hands out a key already waiting before the frame's time is
    // looked at: the frame is drawn once none is waiting.
    const long frameDueMs = FrameDueMs(gPace);
    const long readoutDueMs = ReadoutDueMs(gFrame);
    const long dueMs = frameDueMs < 0 || (readoutDueMs >= 0 && readoutDueMs < frameDueMs)
                           ? readoutDueMs
                           : frameDueMs;
    const TerminalInput input = gHost->nextTerminalInput(dueMs);
    switch (input.kind) {
      case TerminalInput::kKey:
        return input.key;
      case TerminalInput::kAnswer:
        TakeAnswer(input.answer);
        continue;
      case TerminalInput::kPointer:
        NotePointer(input.pointer);
        continue;
      case TerminalInput::kInterrupted:
        // A resize (handled above) or a Ctrl-C sent as a signal.
        if (gHost->breakPending()) return {KeyInput::kBreak, 3};
        continue;
      case TerminalInput::kTimeout:
        if (frameDueMs >= 0 && MonotonicMs() >= frameDueMs) {
          DrawFrame();
        } else if (readoutDueMs >= 0 && MonotonicMs() >= readoutDueMs) {
          WriteReadout();
        }
        continue;
    }
  }
}

// The frame is shown here, while the key is awaited.
KeyInput WaitForKey() {
  // The signals that end a wait are held from the checks of their flags until
  // the reader's wait lets them through, so none arriving in between is slept
  // through.
  sigset_t held;
  sigemptyset(&held);
  for (int signalNumber : {SIGINT, SIGWINCH, SIGCONT}) sigaddset(&held, signalNumber);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  const KeyInput key = gHost->breakPending() ? KeyInput{KeyInput::kBreak, 3} : NextKey();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return key;
}

void Close() {
  UnwatchJobControl();
  ReleaseTermLayout();
  // The shell's screen comes back at once; the answers still on their way,
  // and the one to the query sent with the screen, are read here, through
  // the reader, which may hold some of them already.
  const long now = MonotonicMs();
  long answersDueMs = OwedAnswersDueMs(gPace, now);
  int owed = answersDueMs >= 0 ? gPace.owed : 0;
  OweAnswers(0, -1);
  long leaveAnswerWaitMs = -1;
  if (GiveViewBack(&leaveAnswerWaitMs) && leaveAnswerWaitMs >= 0) {
    ++owed;
    answersDueMs = std::max(answersDueMs, now + leaveAnswerWaitMs);
  }
  while (owed > 0) {
    const TerminalInput input = gHost->nextTerminalInput(answersDueMs);
    if (input.kind == TerminalInput::kTimeout || input.kind == TerminalInput::kInterrupted) break;
    if (input.kind == TerminalInput::kAnswer && input.answer.kind == TerminalAnswer::kAttributes) {
      --owed;
    }
  }
  gHost->holdRawMode(false);
}

}  // namespace

extern "C" TONPLOT_MODULE_EXPORT const DisplayBackend tonplot_display_backend = {
    .interfaceVersion = kDisplayInterfaceVersion,
    .open = Open,
    .handOver = HandOver,
    .waitForKey = WaitForKey,
    .close = Close,
};
