// The terminal display: where no desktop is reachable (over SSH, on the Linux
// console) the frame is drawn inside the terminal, as pixel graphics where the
// terminal has them and as block symbols otherwise, and the keys come from the
// terminal. Built as a module that is loaded only when the graphics mode is
// entered.

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "display/display.h"
#include "display/frame_slot.h"
#include "display/term/term_detect.h"
#include "display/term/term_encode.h"
#include "display/term/term_layout.h"
#include "display/term/term_text.h"
#include "os/console.h"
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
// The frame is drawn at least this often while keys are held down.
constexpr int kRefreshMs = 16;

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

ChafaTermInfo* gInfo = nullptr;
TermMode gMode = kTermSymbols;
TermColours gColours = kColoursDirect;
// The largest sixel image the terminal shows.
int gSixelMaxWidth = kAssumedSixelMax;
int gSixelMaxHeight = kAssumedSixelMax;
// False while no layout could be made: nothing is drawn.
bool gLaidOut = false;

/// The newest frame handed to present().
FrameSlot gFrame;
long gLastDrawMs = 0;
std::string gOutput;

volatile sig_atomic_t gResized = 0;
struct sigaction gPreviousWinch = {};
struct sigaction gPreviousStop = {};
struct sigaction gPreviousContinue = {};

// Prepared at open, so the restorer only writes: it also runs from signal
// handlers.
char gRestoreBytes[64];
static_assert(sizeof kEndString + sizeof kDeleteKittyImages + sizeof kLeaveView <=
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

// The signals whose handlers ask for a new layout.
sigset_t RedrawSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGWINCH);
  sigaddset(&signals, SIGCONT);
  return signals;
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

TermSize CurrentSize() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return {80, 24, 0, 0};  // what a terminal that reports nothing most likely is
  }
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

bool LayOut() {
  const bool sixel = gMode == kTermSixel;
  gLaidOut = SetTermLayout(
      gMode, gColours,
      FitFrame(gMode, CurrentSize(), sixel ? gSixelMaxWidth : 0, sixel ? gSixelMaxHeight : 0),
      gInfo);
  return gLaidOut;
}

void Draw() {
  gLastDrawMs = NowMs();
  const uint8_t* frame = gFrame.Take();
  if (!gLaidOut) return;
  std::vector<FrameText> texts;
  for (size_t i = 0; i < ScreenTextRunCount(); ++i) {
    const TextRunView run = ScreenTextRunAt(i);
    texts.push_back({run.x, run.y, std::string(run.text, run.length), run.colour,
                     TextBackground(frame, run.x, run.y, run.length, run.colour)});
  }
  // Terminals that know synchronised updates show the frame in one piece;
  // others ignore the request.
  gOutput.assign("\x1b[?2026h");
  EncodeTermFrame(frame, texts, &gOutput);
  gOutput.append("\x1b[?2026l");
  WriteConsoleBytes(gOutput.data(), gOutput.size());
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
}

const char* Open(const char*) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return "not a terminal (standard input and output must both be one)";
  }
  HoldRawMode(true);

  const char* term = std::getenv("TERM");
  ChafaTermDb* database = chafa_term_db_get_default();
  gInfo = chafa_term_db_detect(database, environ);
  TermTraits traits = {};
  traits.databaseSixel = chafa_term_info_have_seq(gInfo, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  traits.databaseKitty =
      chafa_term_info_have_seq(gInfo, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  traits.databaseIterm2 = chafa_term_info_have_seq(gInfo, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  traits.insideMultiplexer = MultiplexerNamed(term, std::getenv("TMUX"));
  const TermReplies replies = AskTerminal();
  traits.repliedSixel = replies.attributes && replies.sixel;
  gSixelMaxWidth = replies.sixelMaxWidth > 0 ? replies.sixelMaxWidth : kAssumedSixelMax;
  gSixelMaxHeight = replies.sixelMaxHeight > 0 ? replies.sixelMaxHeight : kAssumedSixelMax;
  gMode = ChooseTermMode(traits);
  gColours = chafa_term_info_have_seq(gInfo, CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT) ? kColoursDirect
             : chafa_term_info_have_seq(gInfo, CHAFA_TERM_SEQ_SET_COLOR_FG_256)  ? kColours256
                                                                                 : kColours16;
  // The box's UTF-8 bytes would come out as other letters and C1 controls
  // where the terminal's text is not UTF-8, and the Linux console's 16-colour
  // font has no box.
  SetTextBoxed(gColours != kColours16 &&
               Utf8Locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
  // A terminal that said it has sixel gets the sequences its database entry
  // lacks.
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(database);
  chafa_term_info_supplement(gInfo, fallback);
  chafa_term_info_unref(fallback);

  if (!LayOut()) {
    ReleaseTermLayout();
    chafa_term_info_unref(gInfo);
    gInfo = nullptr;
    HoldRawMode(false);
    return "libchafa cannot make a canvas";
  }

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
  WakeKeyWaitOn(SIGWINCH);
  WakeKeyWaitOn(SIGCONT);

  PrepareRestoreBytes();
  if (!gRestorerAdded) {
    AddTerminalRestorer(RestoreView);
    gRestorerAdded = true;
  }
  WriteConsoleBytes(kEnterView, sizeof kEnterView - 1);
  gViewShown = 1;
  gFrame.waiting = false;
  return nullptr;
}

void Present(const uint8_t* frame) {
  gFrame.Store(frame);
}

KeyInput ReadKey() {
  for (;;) {
    if (gResized) {
      gResized = 0;
      // A size libchafa can make no canvas for leaves the screen empty until
      // the next resize.
      LayOut();
      WriteConsoleBytes(kClearScreen, sizeof kClearScreen - 1);
      ForgetTermScreen();
      gFrame.waiting = true;
    }
    KeyInput key;
    if (gFrame.waiting) {
      // While keys are held, drawing every frame would build a backlog; one
      // frame per refresh is enough, and the last key's frame always follows.
      if (NowMs() - gLastDrawMs < kRefreshMs && WaitTerminalKey(0, &key)) return key;
      Draw();
      continue;
    }
    if (WaitTerminalKey(-1, &key)) return key;
    // Interrupted: a resize (handled above) or a Ctrl-C sent as a signal.
    if (BreakPending()) return {KeyInput::kBreak, 3};
  }
}

// The signals asking for a new layout are blocked from the look at their flag
// until the key wait, which unblocks them in the same step: one arriving in
// between would otherwise be slept through.
KeyInput ReadKeyWatchingSignals() {
  const sigset_t redraw = RedrawSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &redraw, &previous);
  const KeyInput key = ReadKey();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return key;
}

void Close() {
  sigaction(SIGWINCH, &gPreviousWinch, nullptr);
  sigaction(SIGTSTP, &gPreviousStop, nullptr);
  sigaction(SIGCONT, &gPreviousContinue, nullptr);
  ReleaseTermLayout();
  if (gInfo) chafa_term_info_unref(gInfo);
  gInfo = nullptr;
  RestoreView();
  HoldRawMode(false);
}

}  // namespace

extern "C" const DisplayBackend tonplot_display_backend = {kDisplayInterfaceVersion, Open, Present,
                                                           ReadKeyWatchingSignals, Close};
