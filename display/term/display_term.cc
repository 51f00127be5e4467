// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal display: where no desktop is reachable (over SSH, on the Linux
// console) the frame is drawn inside the terminal, as pixel graphics where the
// terminal has them and as block symbols otherwise, and the keys come from the
// terminal. Built as a module that is loaded only when the graphics mode is
// entered.

#include <chafa.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

#include "display/display.h"
#include "display/frame_slot.h"
#include "display/term/command_output.h"
#include "display/term/term_colour.h"
#include "display/term/term_detect.h"
#include "display/term/term_encode.h"
#include "display/term/term_layout.h"
#include "display/term/term_text.h"
#include "os/console.h"
#include "os/key_decode.h"
#include "os/terminal_keys.h"
#include "screen/framebuffer.h"

extern char** environ;

namespace {

// Every terminal tried answers the attributes query within a millisecond
// locally; the rest of the wait is for a slow network link.
constexpr int kReplyWaitMs = 400;
// A reply begun by then gets this much longer to end, so no tail of it is left
// to be read as keys.
constexpr int kReplyTailMs = 200;
// tmux lists its clients within a few milliseconds; a slower answer is taken
// as none.
constexpr int kTmuxAnswerMs = 250;
constexpr size_t kTmuxAnswerMax = 64 * 1024;
// Frames are drawn no closer together than this, counted from the end of the
// last one.
constexpr int kRefreshMs = 16;
// Asked after every frame: the answer comes once the terminal has read the
// frame, which over a slow link is long after it left this end.
constexpr const char kAttributesQuery[] = "\x1b[c";
// A frame's question still unanswered after this long is taken as lost, and
// the next frame is drawn anyway.
constexpr int kAnswerTimeoutMs = 2000;
// As long as the key reader waits for the rest of a key's sequence. The rest
// of an answer, which no key can be mistaken for, is waited for as long as
// the answer itself.
constexpr int kKeyTailMs = 80;
constexpr size_t kReplyIntroducerLength = 3;  // ESC [ ?

// Asked at open: the device attributes (sixel or not), and before them the
// largest sixel image (XTSMGRAPHICS), which terminals that do not know it
// ignore.
constexpr const char kQueries[] = "\x1b[?2;1S\x1b[c";
constexpr const char kEnterView[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr const char kClearScreen[] = "\x1b[0m\x1b[2J";
// A signal may come in the middle of a frame: a kitty chunk or a sixel image
// still open is ended (ST) before anything else, and the synchronised update
// too.
constexpr const char kEndString[] = "\x1b\\";
constexpr const char kLeaveView[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
// The kitty image lives outside the text; it is removed before the screen is
// given back.
constexpr const char kDeleteKittyImages[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

// What is known of the terminal. Inside tmux the terminals attached to our
// pane are asked about again at every layout: one attached since then, which
// resizes the pane where its size differs, may have no sixel.
TermTraits gTraits = {};
std::string gTmuxPane;
// The mode chosen for the terminal; a layout may draw in another.
TermMode gMode = kTermSymbols;
TermColours gColours = kColoursDirect;
// The Linux console shows the 16 colours in a palette of its own, which is set
// to VGA's while the view is shown.
bool gLinuxPalette = false;
// The largest sixel image the terminal shows.
int gSixelMaxWidth = kAssumedSixelMax;
int gSixelMaxHeight = kAssumedSixelMax;

/// The newest frame handed to present().
FrameSlot gFrame;
long gFrameEndMs = 0;
std::string gOutput;

// Only a terminal that answered the attributes query at open is asked after
// every frame; the others get a frame per refresh.
bool gTerminalAnswers = false;
// At most one frame is on its way: the next waits for this one's answer.
bool gAnswerAwaited = false;
long gAnswerDueMs = 0;

// While the view is shown the terminal's bytes are read here, so that the
// answers are cut out of them before the keys are decoded: bytes from the
// start of a reply that is not yet whole, the bytes of a key that is not yet
// whole, and the keys not yet handed out.
std::string gUnsplit;
std::string gKeyBytes;
std::deque<KeyInput> gKeys;
long gLastByteMs = 0;

volatile sig_atomic_t gResized = 0;
struct sigaction gPreviousWinch = {};
struct sigaction gPreviousStop = {};
struct sigaction gPreviousContinue = {};

// Prepared at open, so the restorer only writes: it also runs from signal
// handlers.
char gRestoreBytes[64];
static_assert(sizeof kEndString + sizeof kDeleteKittyImages + sizeof kLeaveView +
                  sizeof kLinuxPaletteReset <=
              sizeof gRestoreBytes);
size_t gRestoreLength = 0;
volatile sig_atomic_t gViewShown = 0;
bool gRestorerAdded = false;

long NowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

void RestoreView() {
  if (!gViewShown) return;
  gViewShown = 0;
  WriteConsoleBytes(gRestoreBytes, gRestoreLength);
}

// libchafa draws with threads of its own, and a signal for the process may be
// handled in any of them: the key wait in the main thread is woken with it.
void WakeMainThread(int signalNumber) {
  const int savedErrno = errno;
  if (gettid() != getpid()) tgkill(getpid(), getpid(), signalNumber);
  errno = savedErrno;
}

void OnResize(int signalNumber) {
  gResized = 1;
  WakeMainThread(signalNumber);
}

// Only in the foreground; false in the background. Continued there (bg), the
// program leaves the shell's screen alone, and its next key wait stops it
// again until fg continues it here once more.
bool TakeViewAgain() {
  if (tcgetpgrp(STDOUT_FILENO) != getpgrp()) return false;
  if (!gViewShown) {
    WriteConsoleBytes(kEnterView, sizeof kEnterView - 1);
    gViewShown = 1;
  }
  return true;
}

// A stop from job control (Ctrl-Z reads as a key in raw mode, so it comes from
// kill or the shell): the shell gets its screen, cursor and modes back first.
void OnStop(int signalNumber) {
  const int savedErrno = errno;
  GiveTerminalBack();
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
    gResized = 1;
    WakeMainThread(signalNumber);
  }
  errno = savedErrno;
}

// Asks the terminal for its device attributes and its sixel size limit.
// Keys typed meanwhile are handed back to the key reader.
TermReplies AskTerminal() {
  const int fd = STDIN_FILENO;
  WriteConsoleBytes(kQueries, sizeof kQueries - 1);
  uint8_t bytes[256];
  size_t length = 0;
  TermReplies replies = SplitReplies(bytes, 0, false);
  long deadline = NowMs() + kReplyWaitMs;
  bool extended = false;
  while (length < sizeof bytes) {
    long now = NowMs();
    if (now >= deadline) {
      // A reply cut off by the deadline is still ours: wait for its end.
      if (!replies.unfinished || extended) break;
      extended = true;
      deadline = now + kReplyTailMs;
      continue;
    }
    pollfd input = {fd, POLLIN, 0};
    if (poll(&input, 1, static_cast<int>(deadline - now)) <= 0) continue;
    ssize_t got = read(fd, bytes + length, sizeof bytes - length);
    if (got <= 0) break;
    length += static_cast<size_t>(got);
    replies = SplitReplies(bytes, length, false);
    // The attributes are answered last.
    if (replies.attributes && !replies.unfinished) break;
  }
  replies = SplitReplies(bytes, length, true);
  if (!replies.keys.empty()) {
    UnreadTerminalBytes(reinterpret_cast<const uint8_t*>(replies.keys.data()), replies.keys.size());
  }
  return replies;
}

// Asks the tmux server we run under (the tmux program finds it from TMUX)
// whether every terminal attached to our pane (TMUX_PANE) draws sixel.
bool AskTmuxViewersSixel(std::string_view pane) {
  const char* argv[] = {"tmux", "list-clients", "-F", kTmuxClientsFormat, nullptr};
  std::string listing;
  return CommandOutput(argv, kTmuxAnswerMs, kTmuxAnswerMax, &listing) &&
         TmuxViewersSixel(listing, pane);
}

TermSize CurrentSize() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return {80, 24, 0, 0};  // what a terminal that reports nothing most likely is
  }
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

void LayOut() {
  if (gTraits.multiplexer == kTmux && gTraits.repliedSixel) {
    gTraits.viewersSixel = AskTmuxViewersSixel(gTmuxPane);
  }
  gMode = ChooseTermMode(gTraits);
  const TermSize size = CurrentSize();
  auto fit = [&size](TermMode mode) {
    const bool sixel = mode == kTermSixel;
    return FitFrame(mode, size, sixel ? gSixelMaxWidth : 0, sixel ? gSixelMaxHeight : 0);
  };
  FramePlace place = fit(gMode);
  const TermMode mode = LayoutMode(gMode, gTraits.multiplexer, !place.textReadable);
  if (mode != gMode) place = fit(mode);
  SetTermLayout(mode, gColours, place);
}

// The time the next frame may be drawn: a refresh after the last one, and once
// the terminal has shown it.
long NextFrameMs() {
  const long due = gFrameEndMs + kRefreshMs;
  return gAnswerAwaited ? std::max(due, gAnswerDueMs) : due;
}

void Draw() {
  const uint8_t* frame = gFrame.Take();
  const std::vector<FrameText> texts = ScreenFrameTexts(frame);
  // Terminals that know synchronised updates show the frame in one piece;
  // others ignore the request.
  gOutput.assign("\x1b[?2026h");
  EncodeTermFrame(frame, texts, &gOutput);
  gOutput.append("\x1b[?2026l");
  if (gTerminalAnswers) gOutput.append(kAttributesQuery);
  WriteConsoleBytes(gOutput.data(), gOutput.size());
  gFrameEndMs = NowMs();
  gAnswerAwaited = gTerminalAnswers;
  gAnswerDueMs = gFrameEndMs + kAnswerTimeoutMs;
}

// Sorts the bytes read into answers and keys. With timeUp no more bytes are
// coming: what is left is taken as it stands.
void SortInput(bool timeUp) {
  const TermReplies replies =
      SplitReplies(reinterpret_cast<const uint8_t*>(gUnsplit.data()), gUnsplit.size(), timeUp);
  if (replies.attributes) gAnswerAwaited = false;
  gUnsplit.erase(0, replies.used);
  gKeyBytes += replies.keys;
  while (!gKeyBytes.empty()) {
    const DecodedKey decoded = DecodeKeyBytes(reinterpret_cast<const uint8_t*>(gKeyBytes.data()),
                                              gKeyBytes.size(), timeUp);
    if (decoded.kind == DecodedKey::kNeedMore) break;
    if (decoded.kind == DecodedKey::kKey) gKeys.push_back(decoded.key);
    gKeyBytes.erase(0, decoded.length);
  }
  if (timeUp) {
    gUnsplit.clear();
    gKeyBytes.clear();
  }
}

enum class Input : uint8_t { kBytes, kTimeout, kSignal, kEnd };

// Waits up to timeoutMs (-1: no limit) for the terminal's bytes, with the
// signals of waitMask let through, and sorts what one read brings.
Input ReadInput(int timeoutMs, const sigset_t& waitMask) {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  const timespec timeout = {timeoutMs / 1000, timeoutMs % 1000 * 1000000L};
  const int ready = ppoll(&input, 1, timeoutMs < 0 ? nullptr : &timeout, &waitMask);
  if (ready < 0) return errno == EINTR ? Input::kSignal : Input::kEnd;
  if (ready == 0) return Input::kTimeout;
  char bytes[4096];
  const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count < 0) return errno == EINTR ? Input::kSignal : Input::kEnd;
  if (count == 0) return Input::kEnd;
  gUnsplit.append(bytes, static_cast<size_t>(count));
  gLastByteMs = NowMs();
  SortInput(false);
  return Input::kBytes;
}

void PrepareRestoreBytes() {
  gRestoreLength = 0;
  auto add = [](const char* text) {
    size_t length = std::strlen(text);
    // Bytes for the terminal, written with their length: no terminator.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(gRestoreBytes + gRestoreLength, text, length);
    gRestoreLength += length;
  };
  add(kEndString);
  if (gMode == kTermKitty) add(kDeleteKittyImages);
  add(kLeaveView);
  if (gLinuxPalette) add(kLinuxPaletteReset);
}

const char* Open(const char*) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return "not a terminal (standard input and output must both be one)";
  }
  HoldRawMode(true);

  ChafaTermDb* database = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_detect(database, environ);
  const TermReplies replies = AskTerminal();
  TermFacts facts = {};
  facts.databaseSixel = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  facts.databaseKitty =
      chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  facts.databaseIterm2 = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  facts.databaseDirect = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT);
  facts.database256 = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_256);
  chafa_term_info_unref(info);
  facts.term = std::getenv("TERM");
  facts.tmux = std::getenv("TMUX");
  facts.tmuxPane = std::getenv("TMUX_PANE");
  facts.sty = std::getenv("STY");
  facts.lcAll = std::getenv("LC_ALL");
  facts.lcCtype = std::getenv("LC_CTYPE");
  facts.lang = std::getenv("LANG");
  facts.attributes = replies.attributes;
  facts.repliedSixel = replies.sixel;
  facts.sixelMaxWidth = replies.sixelMaxWidth;
  facts.sixelMaxHeight = replies.sixelMaxHeight;
  const TermSetup setup = DecideTermSetup(facts);
  gTraits = setup.traits;
  gTmuxPane = facts.tmuxPane != nullptr ? facts.tmuxPane : "";
  gColours = setup.colours;
  gSixelMaxWidth = setup.sixelMaxWidth;
  gSixelMaxHeight = setup.sixelMaxHeight;
  gTerminalAnswers = setup.answers;
  gLinuxPalette = setup.linuxPalette;
  SetTextBoxed(setup.boxedText);

  LayOut();

  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: the wait for a key must return so the frame is re-fitted.
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, &gPreviousWinch);
  gResized = 0;
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, &gPreviousStop);
  // A shell without job control may have us ignore stops on purpose.
  if (gPreviousStop.sa_handler == SIG_IGN) sigaction(SIGTSTP, &gPreviousStop, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, &gPreviousContinue);

  PrepareRestoreBytes();
  if (!gRestorerAdded) {
    AddTerminalRestorer(RestoreView);
    gRestorerAdded = true;
  }
  WriteConsoleBytes(kEnterView, sizeof kEnterView - 1);
  if (gLinuxPalette) {
    const std::string palette = LinuxConsolePalette();
    WriteConsoleBytes(palette.data(), palette.size());
  }
  gViewShown = 1;
  gFrame.waiting = false;
  gAnswerAwaited = false;
  gUnsplit.clear();
  gKeyBytes.clear();
  // From here on the terminal is read here; keys the key reader already
  // holds come first. Nothing after an Esc matters: it ends the view.
  gKeys.clear();
  KeyInput key;
  while (WaitTerminalKey(0, &key)) {
    gKeys.push_back(key);
    if (key.kind == KeyInput::kCode && key.code == kEscKey) break;
  }
  return nullptr;
}

void Present(const uint8_t* frame) {
  gFrame.Store(frame);
}

// Keys already waiting are handed out without drawing: a frame for each of
// them would only pile up on the way to the terminal. The frame is drawn once
// none is waiting and the terminal has shown the one before.
KeyInput NextKey(const sigset_t& waitMask) {
  for (;;) {
    if (gResized) {
      // A resize, or a continue after a stop that gave the terminal back: the
      // raw mode and the console's palette are put back too.
      gResized = 0;
      HoldRawMode(true);
      LayOut();
      WriteConsoleBytes(kClearScreen, sizeof kClearScreen - 1);
      if (gLinuxPalette) {
        const std::string palette = LinuxConsolePalette();
        WriteConsoleBytes(palette.data(), palette.size());
      }
      ForgetTermScreen();
      gFrame.waiting = true;
    }
    if (!gKeys.empty()) {
      const KeyInput key = gKeys.front();
      gKeys.pop_front();
      return key;
    }
    // A key or an answer cut short waits for its rest before any frame is
    // drawn.
    const bool cutShort = !gUnsplit.empty() || !gKeyBytes.empty();
    long wakeMs = -1;
    if (cutShort) {
      const bool answerBegun = gUnsplit.size() >= kReplyIntroducerLength;
      wakeMs = gLastByteMs + (answerBegun ? kAnswerTimeoutMs : kKeyTailMs);
    } else if (gFrame.waiting) {
      wakeMs = NextFrameMs();
    }
    const long now = NowMs();
    const int timeoutMs = wakeMs < 0 ? -1 : static_cast<int>(std::max(wakeMs - now, 0L));
    switch (ReadInput(timeoutMs, waitMask)) {
      case Input::kBytes:
        continue;
      case Input::kEnd:
        return CodeKey(kEscKey);  // the terminal is gone
      case Input::kSignal:
        // A resize (handled above) or a Ctrl-C sent as a signal.
        if (BreakPending()) return {KeyInput::kBreak, 3};
        continue;
      case Input::kTimeout:
        break;
    }
    if (NowMs() < wakeMs) continue;
    if (cutShort) {
      SortInput(true);
    } else {
      Draw();
    }
  }
}

KeyInput ReadKey() {
  // The signals that end a wait are held from the checks of their flags until
  // the wait lets them through, so none arriving in between is slept through.
  sigset_t held;
  sigemptyset(&held);
  for (int signalNumber : {SIGINT, SIGWINCH, SIGCONT}) sigaddset(&held, signalNumber);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  sigset_t waitMask = previous;
  for (int signalNumber : {SIGINT, SIGWINCH, SIGCONT}) sigdelset(&waitMask, signalNumber);
  const KeyInput key = BreakPending() ? KeyInput{KeyInput::kBreak, 3} : NextKey(waitMask);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return key;
}

void Close() {
  sigaction(SIGWINCH, &gPreviousWinch, nullptr);
  sigaction(SIGTSTP, &gPreviousStop, nullptr);
  sigaction(SIGCONT, &gPreviousContinue, nullptr);
  ReleaseTermLayout();
  RestoreView();
  HoldRawMode(false);
}

}  // namespace

extern "C" const DisplayBackend tonplot_display_backend = {kDisplayInterfaceVersion, Open, Present,
                                                           ReadKey, Close};
