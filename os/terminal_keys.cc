// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "os/console.h"
#include "os/key_decode.h"

namespace {

// A terminal sends a whole key sequence in one write, so a lone Esc is only
// told from the start of a sequence by the silence after it. Long enough for a
// slow remote link, short enough that Esc still feels immediate.
constexpr int kEscapeTimeoutMs = 80;

// Bytes read but not yet decoded: one read can bring several keys (auto-repeat,
// pasted text), and a terminal display pushes back what it read past a reply.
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
// The signal mask to wait for input with: SIGINT is blocked from the check for
// a pending Ctrl-C until the wait, which unblocks it in the same step, so a
// Ctrl-C arriving in between cannot be slept through.
sigset_t gWaitMask;

void RestoreSavedModes() {
  tcsetattr(gTerminalFd, TCSANOW, &gSavedModes);
}

void SetTerminalModes(const termios& modes) {
  if (gTerminalTaken) tcsetattr(gTerminalFd, TCSANOW, &modes);
}

void SetKeyModes(bool raw) {
  if (gKeysFromTerminal) SetTerminalModes(raw ? gRawModes : gCookedModes);
}

enum class InputWait : uint8_t { kBytes, kTimeout, kInterrupted, kEnd };

// Waits up to timeout_ms for input and appends what one read brings.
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

bool TakeKey(int timeoutMs, KeyInput* key) {
  for (;;) {
    if (gInputLength == 0) {
      InputWait wait = ReadMoreInput(timeoutMs);
      if (wait == InputWait::kEnd) {
        *key = {KeyInput::kCode, kEscKey};
        return true;
      }
      if (wait != InputWait::kBytes) return false;
    }
    DecodedKey decoded = DecodeKeyBytes(gInput, gInputLength, false);
    if (decoded.kind == DecodedKey::kNeedMore) {
      InputWait wait = ReadMoreInput(kEscapeTimeoutMs);
      if (wait == InputWait::kInterrupted) return false;
      if (wait == InputWait::kBytes) continue;
      decoded = DecodeKeyBytes(gInput, gInputLength, true);
    }
    DropInput(decoded.length);
    if (decoded.kind == DecodedKey::kKey) {
      *key = decoded.key;
      return true;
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
  KeyInput key;
  // An interrupted wait is a signal: a Ctrl-C in cooked mode ends the program
  // here, anything else just waits again.
  while (!WaitTerminalKey(-1, &key)) CheckBreak();
  return key;
}

bool WaitTerminalKey(int timeoutMs, KeyInput* key) {
  TakeTerminal();
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &interrupt, &previous);
  gWaitMask = previous;
  sigdelset(&gWaitMask, SIGINT);
  bool gotKey = false;
  if (!BreakPending()) {
    // Set every time rather than tracked: a restorer run in between may have
    // put the start-up modes back.
    SetKeyModes(true);
    gotKey = TakeKey(timeoutMs, key);
    if (!gHoldRawMode) SetKeyModes(false);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return gotKey;
}

void HoldRawMode(bool hold) {
  TakeTerminal();
  gHoldRawMode = hold;
  SetKeyModes(hold);
}

void UnreadTerminalBytes(const uint8_t* bytes, size_t length) {
  // They were read from the terminal after the bytes already waiting here, so
  // they go behind them.
  size_t room = kInputCapacity - gInputLength;
  if (length > room) length = room;
  memcpy(gInput + gInputLength, bytes, length);
  gInputLength += length;
}
