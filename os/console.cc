// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/console.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "os/exit_status.h"
#include "os/test_seam.h"

namespace {

std::string* gCaptureSink = nullptr;
bool gCapturing = false;
int gConsoleFd = STDOUT_FILENO;

// Set from the SIGINT handler and from a Ctrl-C key byte; acted on at the next
// console line or key read.
volatile sig_atomic_t gBreakPending = 0;

// Fixed storage: the restorers also run from signal handlers, where nothing
// may be allocated.
constexpr int kMaxRestorers = 8;
void (*gRestorers[kMaxRestorers])() = {};
volatile sig_atomic_t gRestorerCount = 0;

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a broken console
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
}

void Emit(std::string_view text) {
  if (gCapturing) {
    if (gCaptureSink) gCaptureSink->append(text);
  } else {
    WriteAll(gConsoleFd, text.data(), text.size());
  }
}

// Writes console text. A CR LF in a text is a line end; this platform's line
// end is LF alone.
void Write(std::string_view text) {
  size_t start = 0;
  for (size_t crlf = text.find("\r\n"); crlf != std::string_view::npos;
       crlf = text.find("\r\n", start)) {
    Emit(text.substr(start, crlf - start));
    start = crlf + 1;
  }
  Emit(text.substr(start));
}

void RunRestorers() {
  for (int i = gRestorerCount - 1; i >= 0; --i) gRestorers[i]();
}

[[noreturn]] void EndProcess(int status) {
  if (gCapturing) throw ProgramExit{status};
  // Ends at once, as a failed file operation or Ctrl-C must: nothing of the
  // program's own shutdown runs.
  _exit(status);
}

void OnInterrupt(int) {
  gBreakPending = 1;
}

void OnFatalSignal(int signalNumber) {
  RunRestorers();
  // SA_RESETHAND has put the default action back: the signal, raised again,
  // ends the program as it would have without us once this handler returns.
  raise(signalNumber);
}

// A stack of its own for the fatal-signal handler, so that even a stack
// overflow gives the terminal back.
alignas(16) char gSignalStack[64 * 1024];

// Signals that end the program by default. Each gets the handler that gives the
// terminal back first, unless it was ignored when the program started.
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP,  SIGQUIT,   SIGSEGV, SIGBUS,  SIGFPE,
                                 SIGILL,  SIGABRT, SIGPIPE,   SIGALRM, SIGUSR1, SIGUSR2,
                                 SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP};

bool IgnoredAtStart(int signalNumber) {
  struct sigaction previous = {};
  sigaction(signalNumber, nullptr, &previous);
  return previous.sa_handler == SIG_IGN;
}

}  // namespace

void WriteConsoleBytes(const char* data, size_t length) {
  WriteAll(STDOUT_FILENO, data, length);
}

void SendConsoleToStandardError() {
  gConsoleFd = STDERR_FILENO;
}

void ClearScreen() {
  if (gCapturing || !isatty(STDOUT_FILENO)) return;
  Emit("\x1b[H\x1b[2J");
}

void WriteLine(std::string_view text) {
  Write(text);
  Emit("\n");
  CheckBreak();
}

void InstallSignalHandlers() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking key read must return so the break is noticed.
  action.sa_handler = OnInterrupt;
  // A shell that starts us in the background ignores SIGINT on purpose.
  if (!IgnoredAtStart(SIGINT)) sigaction(SIGINT, &action, nullptr);

  stack_t stack = {};
  stack.ss_sp = gSignalStack;
  stack.ss_size = sizeof gSignalStack;
  sigaltstack(&stack, nullptr);
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (int signalNumber : kFatalSignals) {
    if (!IgnoredAtStart(signalNumber)) sigaction(signalNumber, &action, nullptr);
  }
  // The program itself ends through _exit; exit() is a library's own fatal
  // path (Xlib's default error handlers, for one), which must not leave the
  // terminal in our modes either.
  atexit(RunRestorers);
}

bool BreakPending() {
  return gBreakPending != 0;
}

void NoteBreak() {
  gBreakPending = 1;
}

void CheckBreak() {
  if (gBreakPending) {
    gBreakPending = 0;
    HaltWithLine("^C", kExitBreak);
  }
}

void AddTerminalRestorer(void (*restore)()) {
  if (gRestorerCount < kMaxRestorers) {
    gRestorers[gRestorerCount] = restore;
    gRestorerCount = gRestorerCount + 1;
  }
}

void GiveTerminalBack() {
  RunRestorers();
}

void Halt(int status) {
  RunRestorers();
  EndProcess(status);
}

void HaltWithLine(std::string_view line, int status) {
  // The terminal is given back first, so the line stays visible afterwards.
  RunRestorers();
  Write(line);
  Emit("\n");
  EndProcess(status);
}

void CaptureConsoleForTest(std::string* sink) {
  gCaptureSink = sink;
  gCapturing = sink != nullptr;
  gBreakPending = 0;
}
