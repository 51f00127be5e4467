// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/job_control.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "display/term/term_colour.h"
#include "os/key_decode.h"

namespace {

// A paste is bracketed (2004), so that the reader drops it whole instead of
// taking each of its bytes for a key.
constexpr const char kEnterView[] = "\x1b[?1049h\x1b[?25l\x1b[?2004h\x1b[0m\x1b[2J";
// Presses and the wheel reported (1000), in the SGR form (1006), which has no
// limit on the cells; the moves too (1003) only where asked. A terminal that
// reports nothing ignores both.
constexpr const char kReportPresses[] = "\x1b[?1000h\x1b[?1006h";
constexpr const char kReportMoves[] = "\x1b[?1003h";
// A signal may come in the middle of a frame: a kitty chunk or a sixel image
// still open is ended (ST) before anything else, and the synchronised update
// too.
constexpr const char kEndString[] = "\x1b\\";
constexpr const char kLeaveView[] =
    "\x1b[?2026l\x1b[0m\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[?2004l\x1b[?25h\x1b[?1049l";
// Asked after the view's end: the terminal answers once it has read that the
// mouse is no longer reported, so every report it sent before comes first.
constexpr const char kLeaveQuery[] = "\x1b[c";
// The kitty image lives outside the text; it is removed before the screen is
// given back.
constexpr const char kDeleteKittyImages[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

// The view as its signal handlers reach it: a handler has no context, so
// this is the one place it is kept, set from the view at open.
struct SignalView {
  const DisplayHost* host = nullptr;
  long (*readTerminal)(uint8_t*, size_t, long) = nullptr;
  char enterBytes[64];
  size_t enterLength = 0;
  char restoreBytes[96];
  size_t restoreLength = 0;
  // How long EndView awaits the answer to kLeaveQuery; -1: it is not asked.
  long leaveAnswerWaitMs = -1;
  volatile sig_atomic_t shown = 0;
  bool restorerAdded = false;
  // Lock-free atomics are safe in a handler.
  std::atomic<int> owedAnswers = 0;
  std::atomic<long> owedDueMs = -1;
  volatile sig_atomic_t redrawRequested = 0;
  struct sigaction previousWinch = {};
  struct sigaction previousStop = {};
  struct sigaction previousContinue = {};
};
static_assert(sizeof kEnterView + sizeof kReportPresses + sizeof kReportMoves <=
              sizeof SignalView::enterBytes);
static_assert(sizeof kEndString + sizeof kDeleteKittyImages + sizeof kLeaveView +
                  sizeof kLinuxPaletteReset + sizeof kLeaveQuery <=
              sizeof SignalView::restoreBytes);
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long>::is_always_lock_free);

SignalView gView;

// libchafa draws with threads of its own, and a signal for the process may be
// handled in any of them: the key wait in the main thread is woken with it.
void WakeMainThread(int signalNumber) {
  const int savedErrno = errno;
  if (gettid() != getpid()) tgkill(getpid(), getpid(), signalNumber);
  errno = savedErrno;
}

// How long past the due time the rest of an answer already begun is awaited.
constexpr long kAnswerRestMs = 100;

// Reads the terminal until the owed answers have come or their time is up.
// Keys typed meanwhile go with them: the program is on its way out. The
// decoder is pure, so this runs in a signal handler as well.
void ReadAwayOwedAnswers() {
  uint8_t bytes[kMaxPendingKeyBytes + 256];
  size_t length = 0;
  const long dueMs = gView.owedDueMs.load();
  while (gView.owedAnswers.load() > 0) {
    // An answer begun is finished: its rest, split off on the way, is only
    // moments behind, and would otherwise reach the shell as typed input.
    // What has come already is read even when the time is up.
    const long waitMs = (length > 0 ? dueMs + kAnswerRestMs : dueMs) - gView.host->nowMs();
    const long count =
        gView.readTerminal(bytes + length, sizeof bytes - length, std::max(waitMs, 0L));
    if (count <= 0) break;
    length += static_cast<size_t>(count);
    size_t used = 0;
    for (;;) {
      const DecodedKey decoded = DecodeKeyBytes(bytes + used, length - used, false);
      if (decoded.kind == DecodedKey::kNeedMore) break;
      if (decoded.kind == DecodedKey::kAnswer &&
          decoded.answer.kind == TerminalAnswer::kAttributes) {
        gView.owedAnswers.fetch_sub(1);
      }
      used += decoded.length;
    }
    std::memmove(bytes, bytes + used, length - used);
    length -= used;
  }
}

void OnResize(int signalNumber) {
  gView.redrawRequested = 1;
  WakeMainThread(signalNumber);
}

// Only in the foreground; false in the background. Continued there (bg), the
// program leaves the shell's screen alone, and its next key wait stops it
// again until fg continues it here once more.
bool TakeViewAgain() {
  if (tcgetpgrp(STDOUT_FILENO) != getpgrp()) return false;
  if (!gView.shown) ShowView();
  return true;
}

// A stop from job control (Ctrl-Z reads as a key in raw mode, so it comes from
// kill or the shell): the shell gets its screen, cursor and modes back first.
void OnStop(int signalNumber) {
  const int savedErrno = errno;
  gView.host->giveTerminalBack();
  struct sigaction ours = {};
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigaction(signalNumber, &stop, &ours);
  // The signal is blocked while its handler runs: raised again, it stops the
  // program once unblocked, right here, and the program goes on from here.
  raise(signalNumber);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, signalNumber);
  sigset_t previous;
  sigprocmask(SIG_UNBLOCK, &blocked, &previous);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  sigaction(signalNumber, &ours, nullptr);
  // Continued: the view is taken again at once, so that the rest of a frame
  // cut off by the stop lands there; the continue's own handler has it drawn
  // anew, and the key wait puts the raw mode back.
  TakeViewAgain();
  errno = savedErrno;
}

// Continued, after our own stop or one we could not see (SIGSTOP): the frame
// is drawn anew at the terminal's size now.
void OnContinue(int signalNumber) {
  const int savedErrno = errno;
  if (TakeViewAgain()) {
    gView.redrawRequested = 1;
    WakeMainThread(signalNumber);
  }
  errno = savedErrno;
}

}  // namespace

void PrepareView(const DisplayHost* host, long (*readTerminal)(uint8_t*, size_t, long),
                 bool kittyImages, bool linuxPalette, MouseReports mouse, long leaveAnswerWaitMs) {
  gView.host = host;
  gView.readTerminal = readTerminal;
  gView.enterLength = 0;
  gView.restoreLength = 0;
  auto add = [](char* bytes, size_t* length, const char* text) {
    const size_t size = std::strlen(text);
    // Bytes for the terminal, written with their length: no terminator.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(bytes + *length, text, size);
    *length += size;
  };
  add(gView.enterBytes, &gView.enterLength, kEnterView);
  if (mouse != MouseReports::kNone) add(gView.enterBytes, &gView.enterLength, kReportPresses);
  if (mouse == MouseReports::kMoves) add(gView.enterBytes, &gView.enterLength, kReportMoves);
  add(gView.restoreBytes, &gView.restoreLength, kEndString);
  if (kittyImages) add(gView.restoreBytes, &gView.restoreLength, kDeleteKittyImages);
  add(gView.restoreBytes, &gView.restoreLength, kLeaveView);
  if (linuxPalette) add(gView.restoreBytes, &gView.restoreLength, kLinuxPaletteReset);
  gView.leaveAnswerWaitMs = mouse == MouseReports::kNone ? -1 : leaveAnswerWaitMs;
  if (gView.leaveAnswerWaitMs >= 0) add(gView.restoreBytes, &gView.restoreLength, kLeaveQuery);
  if (!gView.restorerAdded) {
    host->addTerminalRestorer(EndView);
    gView.restorerAdded = true;
  }
}

void ShowView() {
  gView.host->writeTerminal(gView.enterBytes, gView.enterLength);
  gView.shown = 1;
}

bool GiveViewBack(long* leaveAnswerWaitMs) {
  *leaveAnswerWaitMs = -1;
  if (!gView.shown) return false;
  gView.shown = 0;
  gView.host->writeTerminal(gView.restoreBytes, gView.restoreLength);
  *leaveAnswerWaitMs = gView.leaveAnswerWaitMs;
  return true;
}

void EndView() {
  const int savedErrno = errno;
  long leaveAnswerWaitMs = -1;
  if (GiveViewBack(&leaveAnswerWaitMs)) {
    if (leaveAnswerWaitMs >= 0) {
      const long dueMs = gView.host->nowMs() + leaveAnswerWaitMs;
      if (gView.owedDueMs.load() < dueMs) gView.owedDueMs.store(dueMs);
      gView.owedAnswers.fetch_add(1);
    }
    ReadAwayOwedAnswers();
  }
  errno = savedErrno;
}

int OwedAnswers() {
  return gView.owedAnswers.load();
}

void OweAnswers(int count, long dueMs) {
  gView.owedDueMs.store(dueMs);
  gView.owedAnswers.store(dueMs < 0 ? 0 : count);
}

void WatchJobControl() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: the wait for a key must return so the frame is re-fitted.
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, &gView.previousWinch);
  gView.redrawRequested = 0;
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, &gView.previousStop);
  // A shell without job control may have us ignore stops on purpose.
  if (gView.previousStop.sa_handler == SIG_IGN) sigaction(SIGTSTP, &gView.previousStop, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, &gView.previousContinue);
}

void UnwatchJobControl() {
  sigaction(SIGWINCH, &gView.previousWinch, nullptr);
  sigaction(SIGTSTP, &gView.previousStop, nullptr);
  sigaction(SIGCONT, &gView.previousContinue, nullptr);
}

bool TakeRedrawRequest() {
  if (!gView.redrawRequested) return false;
  gView.redrawRequested = 0;
  return true;
}
