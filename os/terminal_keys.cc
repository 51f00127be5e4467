// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "os/console.h"
#include "os/terminal_reader.h"

namespace {

// The one reader of standard input, for the prompt and a terminal display
// alike, so that bytes read ahead of one of them reach the other.
TerminalReader gReader;

// The terminal the program runs in: standard input, or else the terminal its
// output goes to, whose own "^C" echo must be off just the same.
int gTerminalFd = -1;
// The terminal's modes as found at start-up (put back on every way out), the
// same without the tty's own echo (between key reads), and raw mode (only when
// the keys come from that terminal).
termios gSavedModes;
termios gCookedModes;
termios gRawModes;
bool gTerminalTaken = false;
bool gKeysFromTerminal = false;
bool gHoldRawMode = false;
// The signal mask to wait for input with: the signals that end a wait are
// blocked from the checks of their flags (a pending Ctrl-C, a display's
// resize) until the wait, which unblocks them in the same step, so none
// arriving in between is slept through.
sigset_t gWaitMask;
constexpr int kWakingSignals[] = {SIGINT, SIGWINCH, SIGCONT};
// The key modes last set, so that each wait does not set them again (three
// system calls per key). Forgotten whenever something else may have set the
// terminal's modes since: a restorer, or a signal that woke a wait (a
// continue after a stop, when the shell had the terminal).
enum KeyModes : uint8_t { kModesUnknown, kModesCooked, kModesRaw };
volatile sig_atomic_t gKeyModes = kModesUnknown;

void RestoreSavedModes() {
  tcsetattr(gTerminalFd, TCSANOW, &gSavedModes);
  gKeyModes = kModesUnknown;
}

void SetTerminalModes(const termios& modes) {
  if (gTerminalTaken) tcsetattr(gTerminalFd, TCSANOW, &modes);
}

void SetKeyModes(bool raw) {
  if (!gKeysFromTerminal) return;
  SetTerminalModes(raw ? gRawModes : gCookedModes);
  gKeyModes = raw ? kModesRaw : kModesCooked;
}

// Waits up to timeoutMs (-1: no limit) for standard input, letting the
// waking signals through meanwhile, and reads what is there.
long ReadStandardInput(void*, uint8_t* bytes, size_t capacity, long timeoutMs) {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  timespec timeout = {timeoutMs / 1000, timeoutMs % 1000 * 1000000L};
  int ready = ppoll(&input, 1, timeoutMs < 0 ? nullptr : &timeout, &gWaitMask);
  if (ready < 0) return errno == EINTR ? ByteSource::kInterrupted : ByteSource::kEnd;
  if (ready == 0) return ByteSource::kTimeout;
  ssize_t count = read(STDIN_FILENO, bytes, capacity);
  if (count < 0) return errno == EINTR ? ByteSource::kInterrupted : ByteSource::kEnd;
  if (count == 0) return ByteSource::kEnd;
  return count;
}

long MonotonicClock(void*) {
  return MonotonicMs();
}

constexpr ByteSource kStandardInput = {
    .read = ReadStandardInput,
    .nowMs = MonotonicClock,
    .context = nullptr,
};

}  // namespace

void TakeTerminal() {
  if (gTerminalTaken) return;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isatty(fd) && tcgetattr(fd, &gSavedModes) == 0) {
      gTerminalFd = fd;
      break;
    }
  }
  if (gTerminalFd < 0) return;
  gTerminalTaken = true;
  gKeysFromTerminal = gTerminalFd == STDIN_FILENO;
  AddTerminalRestorer(RestoreSavedModes);
  gCookedModes = gSavedModes;
  // No echo for the whole run: the program prints "^C" itself, and keys typed
  // ahead of a key read are read without echo all the same.
  gCookedModes.c_lflag &= ~(ECHO | ECHOCTL);
  gRawModes = gCookedModes;
  gRawModes.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  // Without ISIG, Ctrl-C arrives as byte 03 instead of a signal that would
  // also throw away the keys typed just before it.
  gRawModes.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  gRawModes.c_cc[VMIN] = 1;
  gRawModes.c_cc[VTIME] = 0;
  SetTerminalModes(gCookedModes);
}

KeyInput ReadTerminalKey() {
  for (;;) {
    const TerminalInput input = NextTerminalInput(-1);
    if (input.kind == TerminalInput::kKey) return input.key;
    // An interrupted wait is a signal: a Ctrl-C in cooked mode ends the
    // program here, anything else just waits again.
    if (input.kind == TerminalInput::kInterrupted) CheckBreak();
  }
}

TerminalInput NextTerminalInput(long deadlineMs) {
  TakeTerminal();
  sigset_t waking;
  sigemptyset(&waking);
  for (int signalNumber : kWakingSignals) sigaddset(&waking, signalNumber);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &waking, &previous);
  gWaitMask = previous;
  for (int signalNumber : kWakingSignals) sigdelset(&gWaitMask, signalNumber);
  TerminalInput input = {TerminalInput::kInterrupted, {}, {}};
  if (!BreakPending()) {
    if (gKeyModes != kModesRaw) SetKeyModes(true);
    input = ReadTerminalInput(&gReader, kStandardInput, deadlineMs);
    if (input.kind == TerminalInput::kInterrupted) gKeyModes = kModesUnknown;
    if (!gHoldRawMode) SetKeyModes(false);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return input;
}

void HoldRawMode(bool hold) {
  TakeTerminal();
  gHoldRawMode = hold;
  SetKeyModes(hold);
}

void SetTerminalRoundTrip(long roundTripMs) {
  SetRoundTrip(&gReader, roundTripMs);
}
