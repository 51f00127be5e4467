// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "os/console.h"
#include "os/key_decode.h"

namespace {

// A terminal sends a whole key sequence in one write, so a lone Esc is only
// told from the start of a sequence by the silence after it. Long enough for a
// slow remote link, short enough that Esc still feels immediate.
constexpr int kEscapeTimeoutMs = 80;
// The rest of an answer, which no key starts like, is waited for longer: a
// slow link may split it.
constexpr int kAnswerTailMs = 2000;
constexpr uint8_t kAnswerIntroducer[] = {0x1b, '[', '?'};

// Bytes read but not yet decoded: one read can bring several keys (auto-repeat,
// pasted text) and answers among them.
constexpr size_t kInputCapacity = 1024;
// The decoder asks for more bytes only while the unfinished sequence is
// shorter than its limit, so a read always finds room in the buffer.
static_assert(kInputCapacity > kMaxPendingKeyBytes);
uint8_t gInput[kInputCapacity];
size_t gInputLength = 0;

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

enum class InputWait : uint8_t { kBytes, kTimeout, kInterrupted, kEnd };

// Waits up to timeoutMs (-1: no limit) for input and appends what one read
// brings.
InputWait ReadMoreInput(int timeoutMs) {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  timespec timeout = {timeoutMs / 1000, timeoutMs % 1000 * 1000000L};
  int ready = ppoll(&input, 1, timeoutMs < 0 ? nullptr : &timeout, &gWaitMask);
  if (ready < 0) return errno == EINTR ? InputWait::kInterrupted : InputWait::kEnd;
  if (ready == 0) return InputWait::kTimeout;
  ssize_t count = read(STDIN_FILENO, gInput + gInputLength, kInputCapacity - gInputLength);
  if (count < 0) return errno == EINTR ? InputWait::kInterrupted : InputWait::kEnd;
  if (count == 0) return InputWait::kEnd;
  gInputLength += count;
  return InputWait::kBytes;
}

void DropInput(size_t count) {
  memmove(gInput, gInput + count, gInputLength - count);
  gInputLength -= count;
}

int MillisecondsUntil(long deadlineMs) {
  return deadlineMs < 0 ? -1 : static_cast<int>(std::max(deadlineMs - MonotonicMs(), 0L));
}

// How long the rest of the unfinished sequence at the buffer's start gets.
int TailMs() {
  const bool answer = gInputLength >= sizeof kAnswerIntroducer &&
                      memcmp(gInput, kAnswerIntroducer, sizeof kAnswerIntroducer) == 0;
  return answer ? kAnswerTailMs : kEscapeTimeoutMs;
}

TerminalInput TakeInput(long deadlineMs) {
  for (;;) {
    if (gInputLength == 0) {
      InputWait wait = ReadMoreInput(MillisecondsUntil(deadlineMs));
      if (wait == InputWait::kEnd) return {TerminalInput::kKey, CodeKey(kEscKey), {}};
      if (wait == InputWait::kTimeout) return {TerminalInput::kTimeout, {}, {}};
      if (wait == InputWait::kInterrupted) return {TerminalInput::kInterrupted, {}, {}};
    }
    DecodedKey decoded = DecodeKeyBytes(gInput, gInputLength, false);
    if (decoded.kind == DecodedKey::kNeedMore) {
      InputWait wait = ReadMoreInput(TailMs());
      if (wait == InputWait::kInterrupted) return {TerminalInput::kInterrupted, {}, {}};
      if (wait == InputWait::kBytes) continue;
      decoded = DecodeKeyBytes(gInput, gInputLength, true);
    }
    DropInput(decoded.length);
    if (decoded.kind == DecodedKey::kKey) return {TerminalInput::kKey, decoded.key, {}};
    if (decoded.kind == DecodedKey::kAnswer) return {TerminalInput::kAnswer, {}, decoded.answer};
    if (decoded.kind == DecodedKey::kPointer) {
      return {TerminalInput::kPointer, {}, {}, decoded.pointer};
    }
  }
}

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
    input = TakeInput(deadlineMs);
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
