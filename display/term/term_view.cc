// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_view.h"

#include <algorithm>
#include <csignal>

#include "display/term/job_control.h"
#include "display/term/term_colour.h"
#include "display/term/term_probe.h"
#include "display/term/term_text.h"

namespace {

constexpr const char kClearScreen[] = "\x1b[0m\x1b[2J";
// Terminals that know synchronised updates show the frame in one piece;
// others ignore the request.
constexpr const char kBeginUpdate[] = "\x1b[?2026h";
constexpr const char kEndUpdate[] = "\x1b[?2026l";

void Write(const TermView& view, const std::string& bytes) {
  view.host->writeTerminal(bytes.data(), bytes.size());
}

// Steps the pacing, and tells the view's end how many answers it is owed and
// the reader the round trip.
void Step(TermView* view, PaceEvent event, long atMs, size_t bytes = 0) {
  const long tripMs = view->pace.shortestTripMs;
  view->pace = StepPace(view->pace, event, atMs, bytes);
  OweAnswers(view->pace.owed, OwedAnswersDueMs(view->pace, view->host->nowMs()));
  if (view->pace.shortestTripMs != tripMs) view->host->noteRoundTrip(view->pace.shortestTripMs);
}

void Step(TermView* view, PaceEvent event) {
  Step(view, event, view->host->nowMs());
}

void LayOut(TermView* view) {
  TermSetup& setup = view->setup;
  AskTmuxViewers(&setup.traits, *view->probe, view->tmuxPane.c_str());
  const TermSize size = view->probe->size();
  const FrameLayout layout = LayOutFrame(ChooseTermMode(setup.traits), setup.traits.multiplexer,
                                         size, setup.sixelMaxWidth, setup.sixelMaxHeight);
  SetTermLayout(&view->encoder, layout.mode, setup.colours, layout.place);
  SetReadoutPlace(&view->readout, layout.place, size.rows);
}

void SetPalette(const TermView& view) {
  if (view.setup.linuxPalette) Write(view, LinuxConsolePalette());
}

void DrawFrame(TermView* view) {
  std::string& output = view->output;
  output.assign(kBeginUpdate);
  EncodeTermFrame(&view->encoder, view->frame.pixels, FrameTexts(view->frame), &output);
  output.append(kEndUpdate);
  if (view->pace.answers) output.append(kAttributesQuery);
  // Sent from when the write began: where the terminal's buffer is full the
  // write waits for the link.
  const long writtenFromMs = view->host->nowMs();
  Write(*view, output);
  Step(view, PaceEvent::kFrameSent, writtenFromMs, output.size());
}

// The readout row is written apart from the frames: it changes no cell of
// the frame, so no frame is sent for it.
void WriteReadout(TermView* view) {
  std::string bytes;
  AppendReadout(&view->readout, view->encoder.place, view->frame, view->host->nowMs(), &bytes);
  Write(*view, bytes);
}

// After a resize, or a continue after a stop that gave the terminal back: the
// raw mode and the console's palette are put back too, and the frame is
// fitted and drawn anew on a cleared screen.
void Redraw(TermView* view) {
  view->host->holdRawMode(true);
  if (view->pace.owed > 0 && OwedAnswers() == 0) Step(view, PaceEvent::kAnswersReadAway);
  LayOut(view);
  Write(*view, kClearScreen);
  SetPalette(*view);
  ForgetTermScreen(&view->encoder);
  Step(view, PaceEvent::kScreenCleared);
}

// An answer read while the view is shown. The first attributes answer may
// come after the open stopped waiting for it (a long round trip): what the
// terminal gets is decided again, and a new mode is drawn from a cleared
// screen.
void TakeAnswer(TermView* view, const TerminalAnswer& answer) {
  switch (answer.kind) {
    case TerminalAnswer::kSixelLimit:
      view->facts = WithAnswer(view->facts, answer);
      return;
    case TerminalAnswer::kAttributes:
      break;
  }
  Step(view, PaceEvent::kAnswered);
  if (LinkQueryWanted(view->pace)) {
    view->host->writeTerminal(kAttributesQuery.data(), kAttributesQuery.size());
    Step(view, PaceEvent::kQuerySent);
  }
  if (view->facts.attributes) return;
  view->facts = WithAnswer(view->facts, answer);
  TermSetup setup = DecideTermSetup(view->facts);
  setup.traits.viewersSixel = view->setup.traits.viewersSixel;
  const bool changed = ChooseTermMode(setup.traits) != ChooseTermMode(view->setup.traits) ||
                       setup.sixelMaxWidth != view->setup.sixelMaxWidth ||
                       setup.sixelMaxHeight != view->setup.sixelMaxHeight;
  view->setup = setup;
  if (changed) Redraw(view);
}

// The queries at open go through the host; keys typed meanwhile are kept.
const TermAsking kAskingThroughHost = {
    .context = nullptr,
    .write =
        [](void* context, const char* bytes, size_t length) {
          auto* view = static_cast<TermView*>(context);
          view->host->writeTerminal(bytes, length);
          Step(view, PaceEvent::kQuerySent);
        },
    .next =
        [](void* context, long deadlineMs) {
          return static_cast<TermView*>(context)->host->nextTerminalInput(deadlineMs);
        },
    .other =
        [](void* context, const TerminalInput& input) {
          if (input.kind == TerminalInput::kKey) {
            static_cast<TermView*>(context)->keysTypedAtOpen.push_back(input.key);
          }
        },
};

KeyInput NextKey(TermView* view) {
  for (;;) {
    if (TakeRedrawRequest()) Redraw(view);
    if (!view->keysTypedAtOpen.empty()) {
      const KeyInput key = view->keysTypedAtOpen.front();
      view->keysTypedAtOpen.pop_front();
      return key;
    }
    // The reader hands out a key already waiting before the frame's time is
    // looked at: the frame is drawn once none is waiting.
    const long frameDueMs = FrameDueMs(view->pace);
    const long readoutDueMs = ReadoutDueMs(view->readout, view->encoder.place, view->frame);
    const long dueMs = frameDueMs < 0 || (readoutDueMs >= 0 && readoutDueMs < frameDueMs)
                           ? readoutDueMs
                           : frameDueMs;
    const TerminalInput input = view->host->nextTerminalInput(dueMs);
    switch (input.kind) {
      case TerminalInput::kKey:
        return input.key;
      case TerminalInput::kAnswer:
        TakeAnswer(view, input.answer);
        continue;
      case TerminalInput::kPointer:
        NotePointer(&view->readout, input.pointer);
        continue;
      case TerminalInput::kInterrupted:
        // A resize (handled above) or a Ctrl-C sent as a signal.
        if (view->host->breakPending()) return {KeyInput::kBreak, 3};
        continue;
      case TerminalInput::kTimeout: {
        const long now = view->host->nowMs();
        if (frameDueMs >= 0 && now >= frameDueMs) {
          DrawFrame(view);
        } else if (readoutDueMs >= 0 && now >= readoutDueMs) {
          WriteReadout(view);
        }
        continue;
      }
    }
  }
}

}  // namespace

const char* OpenTermView(TermView* view, const DisplayHost* host, const TermProbe* probe) {
  if (!probe->isTerminal()) return "not a terminal (standard input and output must both be one)";
  view->host = host;
  view->probe = probe;
  host->holdRawMode(true);

  view->facts = probe->knownFacts();
  view->pace = StartPace();
  TermAsking asking = kAskingThroughHost;
  asking.context = view;
  if (AskTerminal(&view->facts, asking, host->nowMs() + kReplyWaitMs)) {
    Step(view, PaceEvent::kAnswered);
  }
  view->setup = DecideTermSetup(view->facts);
  view->tmuxPane = view->facts.tmuxPane != nullptr ? view->facts.tmuxPane : "";
  view->encoder.textShownAs = TextShownAs(view->setup.utf8Text, view->setup.boxedText);

  LayOut(view);
  WatchJobControl();
  const MouseReports mouse = !view->setup.mouseReports         ? MouseReports::kNone
                             : PointerMotionWanted(view->pace) ? MouseReports::kMoves
                                                               : MouseReports::kPresses;
  PrepareView(host, probe->readTerminal, ChooseTermMode(view->setup.traits) == kTermKitty,
              view->setup.linuxPalette, mouse, LeaveAnswerWaitMs(view->pace));
  ShowView();
  SetPalette(*view);
  return nullptr;
}

void HandOverToTermView(TermView* view, const DisplayFrame* frame) {
  view->frame = *frame;
  Step(view, PaceEvent::kFrameHandedOver);
}

KeyInput WaitForTermViewKey(TermView* view) {
  // The signals that end a wait are held from the checks of their flags until
  // the reader's wait lets them through, so none arriving in between is slept
  // through.
  sigset_t held;
  sigemptyset(&held);
  for (int signalNumber : {SIGINT, SIGWINCH, SIGCONT}) sigaddset(&held, signalNumber);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  const KeyInput key = view->host->breakPending() ? KeyInput{KeyInput::kBreak, 3} : NextKey(view);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return key;
}

void CloseTermView(TermView* view) {
  UnwatchJobControl();
  ReleaseTermLayout(&view->encoder);
  // The shell's screen comes back at once; the answers still on their way,
  // and the one to the query sent with the screen, are read here, through
  // the reader, which may hold some of them already.
  const long now = view->host->nowMs();
  long answersDueMs = OwedAnswersDueMs(view->pace, now);
  int owed = answersDueMs >= 0 ? view->pace.owed : 0;
  OweAnswers(0, -1);
  long leaveAnswerWaitMs = -1;
  if (GiveViewBack(&leaveAnswerWaitMs) && leaveAnswerWaitMs >= 0) {
    ++owed;
    answersDueMs = std::max(answersDueMs, now + leaveAnswerWaitMs);
  }
  while (owed > 0) {
    const TerminalInput input = view->host->nextTerminalInput(answersDueMs);
    if (input.kind == TerminalInput::kTimeout || input.kind == TerminalInput::kInterrupted) break;
    if (input.kind == TerminalInput::kAnswer) {
      switch (input.answer.kind) {
        case TerminalAnswer::kAttributes:
          --owed;
          break;
        case TerminalAnswer::kSixelLimit:
          break;
      }
    }
  }
  view->host->holdRawMode(false);
}
