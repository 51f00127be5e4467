// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal view run whole over a simulated link, under a simulated
// clock: what the view writes queues at the link's rate (in a network's
// unbounded queue, or a pseudo-terminal's few kilobytes), crosses a delay,
// and is shown by a far terminal that answers each query when it shows it;
// its answers and the keys typed there take the delay back. Every scenario
// is deterministic and checks, whatever the link, the terminal, the page and
// the way out:
// - nothing reaches the shell: no answer arrives after the view has given the
//   terminal back, and none is left unread;
// - the final page of a held key is shown within its bound;
// - no more frames are on their way than the link carries in a round trip,
//   plus one.
#include "display/term/term_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display/term/job_control.h"
#include "os/terminal_reader.h"
#include "screen/shown_text.h"
#include "tests/drawn_page.h"

namespace {

constexpr const char kQuery[] = "\x1b[c";
constexpr const char kFrameEnd[] = "\x1b[?2026l";
constexpr const char kRight[] = "\x1b[C";
constexpr const char kLeft[] = "\x1b[D";
constexpr long kPage = 640;

// A far terminal: what it answers to the attributes query (nullptr: never)
// and to the sixel limit's, and what the environment says of it.
struct FarTerminal {
  const char* name;
  const char* attributes;
  const char* sixelLimit;
  const char* term;
  bool tmux;
  bool databaseKitty;
  TermSize size;
};

const FarTerminal kTerminals[] = {
    {"vt340",
     "\x1b[?63;1;2;4;6;9;15;16;22;28c",
     "\x1b[?2;0;1000;1000S",
     "xterm",
     false,
     false,
     {80, 24, 484, 316}},
    {"xterm",
     "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     nullptr,
     "xterm",
     false,
     false,
     {100, 34, 604, 446}},
    {"tmux", "\x1b[?1;2c", nullptr, "tmux-256color", true, false, {100, 34, 0, 0}},
    {"kitty", "\x1b[?62;c", nullptr, "xterm-kitty", false, true, {80, 24, 800, 600}},
    {"silent", nullptr, nullptr, "xterm", false, false, {100, 34, 0, 0}},
};

struct Link {
  long bytesPerSecond;
  long delayMs;       // each way
  size_t queueBytes;  // 0: unbounded
};

enum class Keys : uint8_t { kOne, kHold, kHoldThenBack, kWheelBurst, kPaste, kSplit };
enum class WayOut : uint8_t { kEsc, kCtrlC, kTerminate, kStopContinue };

const char* KeysName(Keys keys) {
  switch (keys) {
    case Keys::kOne:
      return "one key";
    case Keys::kHold:
      return "hold";
    case Keys::kHoldThenBack:
      return "hold then back";
    case Keys::kWheelBurst:
      return "wheel burst";
    case Keys::kPaste:
      return "pasted megabyte";
    case Keys::kSplit:
      return "keys split on the way";
  }
  return "";
}

const char* WayOutName(WayOut way) {
  switch (way) {
    case WayOut::kEsc:
      return "Esc";
    case WayOut::kCtrlC:
      return "Ctrl-C";
    case WayOut::kTerminate:
      return "SIGTERM or SIGHUP";
    case WayOut::kStopContinue:
      return "stop, continue, Esc";
  }
  return "";
}

struct Scenario {
  const FarTerminal* terminal;
  Link link;
  PageKind page;
  Keys keys;
  WayOut wayOut;
  bool wayOutAtOnce;  // the way out right after the keys, not once the page is shown
};

std::string Describe(const Scenario& s) {
  static const char* const kPages[] = {"tone", "noise", "silence", "sweep", "alternating"};
  return std::string(s.terminal->name) + ", " + std::to_string(s.link.bytesPerSecond / 1000) +
         " KB/s, " + std::to_string(s.link.delayMs) + " ms each way, " +
         (s.link.queueBytes ? "pty queue" : "unbounded queue") + ", " + kPages[s.page] + ", " +
         KeysName(s.keys) + ", " + WayOutName(s.wayOut) +
         (s.wayOutAtOnce ? " at once" : " after the page");
}

// The pages drawn once for every scenario.
const DrawnPage& Page(PageKind kind, long position) {
  static std::map<std::pair<int, long>, DrawnPage> drawn;
  auto [at, added] = drawn.try_emplace({kind, position});
  if (added) at->second = DrawTestPage(kind, static_cast<int>(position / kPage));
  return at->second;
}

// One run: the link, the far terminal, the simulated clock. The host's
// functions are plain function pointers, so the run they reach is this one.
struct Run {
  Scenario scenario;
  long nowMs = 0;
  double bytesPerMs = 0;
  // When the link has sent everything written so far.
  double linkFreeMs = 0;
  // What reaches the program, by the time it arrives.
  std::multimap<long, std::string> toProgram;
  // Keys whose last bytes come late: when each was typed and its last bytes
  // arrive. What the far end sends after it comes after them: a link keeps
  // the order.
  std::vector<std::pair<long, long>> lateTails;
  std::string unread;  // arrived, not read yet
  TerminalReader reader;
  // Any query whose bytes were split between writes.
  std::string farTail;
  // The frames: when each was written and when its end is shown, its bytes
  // and the position it shows.
  struct Frame {
    long writtenMs;
    double shownMs;
    size_t bytes;
    long position;
  };
  std::vector<Frame> frames;
  long position = 0;      // the page handed over last
  int mostInFlight = 0;   // frames on their way at once, at worst
  int inFlightBound = 0;  // what the link carries in a round trip, plus one
  bool ended = false;
  long endedMs = -1;
  std::string afterEnd;  // arrived after the end: the shell reads it
  long signalAtMs = -1;  // a signal arrives then (SIGTERM, a stop)
  long wayOutMs = -1;    // the way out arrives then
  bool stopped = false;
  std::vector<std::string> failures;
};

Run* gRun = nullptr;

void (*gRestorer)() = nullptr;

void RunRestorers() {
  if (gRestorer != nullptr) gRestorer();
}

// When the answer to a query the far end showed at shownMs arrives: a
// delay later, after any key's bytes sent before it.
long AnswerArrival(const Run& run, double shownMs) {
  long arrival = static_cast<long>(shownMs) + 1 + run.scenario.link.delayMs;
  for (const auto& [typedMs, tailMs] : run.lateTails) {
    if (typedMs <= shownMs) arrival = std::max(arrival, tailMs);
  }
  return arrival;
}

// Bytes written go to the link's queue; a full queue of a bounded link
// holds the writer until there is room.
void LinkWrite(const char* bytes, size_t length) {
  Run& run = *gRun;
  if (run.ended) return;
  const double start = std::max(static_cast<double>(run.nowMs), run.linkFreeMs);
  run.linkFreeMs = start + static_cast<double>(length) / run.bytesPerMs;
  if (run.scenario.link.queueBytes != 0) {
    const double roomMs =
        run.linkFreeMs - static_cast<double>(run.scenario.link.queueBytes) / run.bytesPerMs;
    run.nowMs = std::max(run.nowMs, static_cast<long>(roomMs + 0.999));
  }
  const long delay = run.scenario.link.delayMs;
  auto shownAt = [&](size_t end) {
    return start + static_cast<double>(end) / run.bytesPerMs + static_cast<double>(delay);
  };
  std::string text = run.farTail + std::string(bytes, length);
  const size_t carried = run.farTail.size();
  for (size_t at = text.find(kQuery); at != std::string::npos; at = text.find(kQuery, at + 1)) {
    const double shown = shownAt(at + sizeof kQuery - 1 - carried);
    const FarTerminal& far = *run.scenario.terminal;
    if (far.attributes != nullptr) {
      run.toProgram.emplace(AnswerArrival(run, shown), far.attributes);
    }
  }
  const std::string limitQuery = "\x1b[?2;1S";
  if (run.scenario.terminal->sixelLimit != nullptr && text.find(limitQuery) != std::string::npos) {
    const double shown = shownAt(text.find(limitQuery) + limitQuery.size() - carried);
    run.toProgram.emplace(AnswerArrival(run, shown), run.scenario.terminal->sixelLimit);
  }
  run.farTail = text.substr(text.size() - std::min(text.size(), sizeof kQuery - 2));
  for (size_t at = text.find(kFrameEnd); at != std::string::npos;
       at = text.find(kFrameEnd, at + 1)) {
    const double shown = shownAt(at + sizeof kFrameEnd - 1 - carried);
    int inFlight = 1;
    for (const Run::Frame& frame : run.frames) inFlight += frame.shownMs > run.nowMs;
    run.mostInFlight = std::max(run.mostInFlight, inFlight);
    run.frames.push_back({run.nowMs, shown, length, run.position});
  }
}

// The next bytes by the deadline (-1: none): the time moves on to them.
bool Arrive(long deadlineMs) {
  Run& run = *gRun;
  if (run.toProgram.empty()) {
    if (deadlineMs < 0) return false;
    run.nowMs = std::max(run.nowMs, deadlineMs);
    return false;
  }
  const long at = run.toProgram.begin()->first;
  if (deadlineMs >= 0 && at > deadlineMs) {
    run.nowMs = std::max(run.nowMs, deadlineMs);
    return false;
  }
  run.nowMs = std::max(run.nowMs, at);
  while (!run.toProgram.empty() && run.toProgram.begin()->first <= run.nowMs) {
    run.unread += run.toProgram.begin()->second;
    run.toProgram.erase(run.toProgram.begin());
  }
  return true;
}

void Type(Run* run, long typedMs, const std::string& bytes) {
  run->toProgram.emplace(typedMs + run->scenario.link.delayMs, bytes);
}

// Thrown from inside a wait when a signal ends the program there.
struct Ended {};

bool SignalDue(long deadlineMs) {
  const Run& run = *gRun;
  return run.signalAtMs >= 0 && (deadlineMs < 0 || run.signalAtMs <= deadlineMs) &&
         (run.toProgram.empty() || run.signalAtMs <= run.toProgram.begin()->first);
}

// A signal the view waits with blocked is let through once, as the reader's
// wait lets it through.
void Deliver(int signalNumber) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signalNumber);
  raise(signalNumber);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  sigprocmask(SIG_BLOCK, &one, nullptr);
}

// The signal arrives in a wait: a termination runs the program's restorers
// and ends it; a stop gives the shell the terminal for a second (what
// arrives meanwhile the shell reads), then the view is taken again and drawn
// anew, and Esc follows.
void TakeSignal() {
  Run& run = *gRun;
  run.nowMs = std::max(run.nowMs, run.signalAtMs);
  run.signalAtMs = -1;
  RunRestorers();
  if (run.scenario.wayOut == WayOut::kTerminate) throw Ended{};
  Arrive(run.nowMs + 1000);
  if (!run.unread.empty()) run.failures.push_back("answers reached the shell while stopped");
  run.unread.clear();
  ShowView();
  Deliver(SIGWINCH);
  Type(&run, run.nowMs - run.scenario.link.delayMs + 200, "\x1b");
}

// The link's end as the program reads it: what has arrived, or the wait
// for the next bytes, or for a signal.
long ReadArrived(void*, uint8_t* bytes, size_t capacity, long timeoutMs) {
  Run& run = *gRun;
  const long deadlineMs = timeoutMs < 0 ? -1 : run.nowMs + timeoutMs;
  if (run.unread.empty()) {
    if (SignalDue(deadlineMs)) {
      TakeSignal();
      return ByteSource::kInterrupted;
    }
    if (!Arrive(deadlineMs)) {
      if (deadlineMs >= 0) return ByteSource::kTimeout;
      run.failures.push_back("the view waits for ever");
      return ByteSource::kEnd;
    }
  }
  const size_t count = std::min(capacity, run.unread.size());
  std::copy_n(run.unread.begin(), count, bytes);
  run.unread.erase(0, count);
  return static_cast<long>(count);
}

const ByteSource kArrived = {
    .read = ReadArrived,
    .nowMs = [](void*) { return gRun->nowMs; },
    .context = nullptr,
};

// The program's one reader, over the link.
TerminalInput NextInput(long deadlineMs) {
  return ReadTerminalInput(&gRun->reader, kArrived, deadlineMs);
}

long ReadTerminal(uint8_t* bytes, size_t capacity, long timeoutMs) {
  return ReadArrived(nullptr, bytes, capacity, timeoutMs);
}

const DisplayHost kSimulatedHost = {
    .writeTerminal = LinkWrite,
    .addTerminalRestorer = [](void (*restore)()) { gRestorer = restore; },
    .giveTerminalBack = RunRestorers,
    .breakPending = [] { return false; },
    .haltWithLine = [](const char*, int) {},
    .holdRawMode = [](bool) {},
    .nowMs = [] { return gRun->nowMs; },
    .noteRoundTrip = [](long roundTripMs) { SetRoundTrip(&gRun->reader, roundTripMs); },
    .nextTerminalInput = NextInput,
};

const TermProbe kSimulatedProbe = {
    .isTerminal = [] { return true; },
    .knownFacts =
        [] {
          const FarTerminal& far = *gRun->scenario.terminal;
          TermFacts facts = {};
          facts.term = far.term;
          facts.tmux = far.tmux ? "/tmp/tmux-1000/default,1,0" : nullptr;
          facts.tmuxPane = far.tmux ? "%1" : nullptr;
          facts.databaseKitty = far.databaseKitty;
          facts.databaseDirect = true;
          facts.lang = "C.UTF-8";
          return facts;
        },
    .size = [] { return gRun->scenario.terminal->size; },
    .askTmuxViewersSixel = [](const char*) { return false; },
    .readTerminal = ReadTerminal,
};

// The viewer's side: each key moves the page and hands the new one over,
// until the view has given the terminal back.
void Drive(Run* run, TermView* view) {
  std::vector<DisplayText> texts;
  std::vector<std::string> bytes;
  auto handOver = [&] {
    const DrawnPage& page = Page(run->scenario.page, run->position);
    texts.clear();
    bytes.clear();
    for (const FrameText& text : page.texts)
      bytes.push_back(CellsText(text.text, ShownAs::kCellsBoxed));
    for (size_t i = 0; i < bytes.size(); ++i) {
      const FrameText& text = page.texts[i];
      texts.push_back({text.x, text.y, text.colour, bytes[i].data(), bytes[i].size()});
    }
    const DisplayFrame frame = {page.frame.data(), texts.data(), texts.size(), nullptr};
    HandOverToTermView(view, &frame);
  };
  handOver();
  for (;;) {
    const KeyInput key = WaitForTermViewKey(view);
    if (run->nowMs < run->wayOutMs && (key.kind == KeyInput::kBreak || key.code == kEscKey)) {
      run->failures.push_back("a way out read before it came");
    }
    if (key.kind == KeyInput::kBreak) {
      RunRestorers();
      return;
    }
    if (key.kind == KeyInput::kExtended && key.code == kRightScan) {
      run->position += kPage;
    } else if (key.kind == KeyInput::kExtended && key.code == kLeftScan) {
      run->position = std::max(run->position - kPage, 0L);
    }
    handOver();
    if (key.kind == KeyInput::kCode && key.code == kEscKey) {
      CloseTermView(view);
      return;
    }
  }
}

// Runs the scenario; its failures, if any.
std::vector<std::string> Simulate(const Scenario& scenario) {
  Run run;
  run.scenario = scenario;
  run.bytesPerMs = static_cast<double>(scenario.link.bytesPerSecond) / 1000.0;
  gRun = &run;
  TermView view;
  if (OpenTermView(&view, &kSimulatedHost, &kSimulatedProbe) != nullptr) return {"not opened"};
  // The keys start once the first page is shown.
  const long startMs = run.nowMs + 2 * scenario.link.delayMs + 600;
  long lastKeyMs = startMs;
  long finalPosition = 0;
  long highestPosition = 0;
  auto typeAt = [&](long ms, const std::string& bytes, long delta) {
    Type(&run, ms, bytes);
    lastKeyMs = ms;
    finalPosition = std::max(finalPosition + delta, 0L);
    highestPosition = std::max(highestPosition, finalPosition);
  };
  constexpr int kHeld = 90;  // three seconds at 30 a second
  switch (scenario.keys) {
    case Keys::kOne:
      typeAt(startMs, kRight, kPage);
      break;
    case Keys::kHold:
      for (int i = 0; i < kHeld; ++i) typeAt(startMs + i * 1000 / 30, kRight, kPage);
      break;
    case Keys::kHoldThenBack:
      for (int i = 0; i < kHeld; ++i) typeAt(startMs + i * 1000 / 30, kRight, kPage);
      for (int i = 0; i < kHeld / 3; ++i) typeAt(startMs + (kHeld + i) * 1000 / 30, kLeft, -kPage);
      break;
    case Keys::kWheelBurst:
      // A fast spin: forty notches down in 200 ms.
      for (int i = 0; i < 40; ++i) typeAt(startMs + i * 5, "\x1b[<65;40;12M", kPage);
      break;
    case Keys::kSplit:
      // Rights and wheel notches whose bytes come apart by a third of the
      // delay (a link's delay varies as much): each is still one key.
      for (int i = 0; i < 10; ++i) {
        const long ms = startMs + i * 1000;
        const long apart = std::max(scenario.link.delayMs / 3, 20L);
        const char* bytes = i % 2 ? "\x1b[<65;40;12M" : kRight;
        Type(&run, ms, "\x1b");
        typeAt(ms + apart, bytes + 1, kPage);
        run.lateTails.emplace_back(ms, ms + apart + scenario.link.delayMs);
      }
      break;
    case Keys::kPaste: {
      // Right's bytes, pasted: none of them may page.
      std::string paste = "\x1b[200~";
      for (int i = 0; i < 350000; ++i) paste += kRight;
      typeAt(startMs, paste + "\x1b[201~", 0);
      break;
    }
  }
  // Within max(1 s, floor) at 64 KB/s and more, max(2 s, floor) below.
  const long boundMs = scenario.link.bytesPerSecond >= 64000 ? 1000 : 2000;
  const long wayOutMs = scenario.wayOutAtOnce ? lastKeyMs + 33 : lastKeyMs + 8000;
  switch (scenario.wayOut) {
    case WayOut::kEsc:
      Type(&run, wayOutMs, "\x1b");
      break;
    case WayOut::kCtrlC:
      Type(&run, wayOutMs, "\x03");
      break;
    case WayOut::kTerminate:
    case WayOut::kStopContinue:
      run.signalAtMs = wayOutMs + scenario.link.delayMs;
      break;
  }
  run.wayOutMs = wayOutMs + scenario.link.delayMs;
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  try {
    Drive(&run, &view);
  } catch (const Ended&) {
    sigprocmask(SIG_SETMASK, &mask, nullptr);
  }
  UnwatchJobControl();
  run.ended = true;
  run.endedMs = run.nowMs;
  // Everything still on its way arrives; the shell reads it.
  Arrive(run.nowMs + 60000);
  while (!run.toProgram.empty()) Arrive(-1);
  if (!run.unread.empty()) {
    std::string shown;
    for (char c : run.unread) shown += c == '\x1b' ? std::string("ESC") : std::string(1, c);
    run.failures.push_back("left for the shell: " + shown);
  }
  // A terminal that never answers tells nothing of the link: there the
  // frames cannot be paced to it, and only the shell's side is checked.
  const bool answers = scenario.terminal->attributes != nullptr;
  for (const Run::Frame& frame : run.frames) {
    if (frame.position > highestPosition) {
      run.failures.push_back("a page no key asked for");
      break;
    }
  }
  if (answers && !scenario.wayOutAtOnce && scenario.keys != Keys::kOne &&
      scenario.keys != Keys::kPaste) {
    const Run::Frame* final = nullptr;
    for (const Run::Frame& frame : run.frames) {
      if (frame.position == finalPosition && frame.writtenMs >= lastKeyMs + scenario.link.delayMs) {
        final = &frame;
        break;
      }
    }
    if (final == nullptr) {
      run.failures.push_back("the final page was never shown");
    } else {
      const size_t ahead = final == run.frames.data() ? 0 : (final - 1)->bytes;
      const double floorMs =
          2.0 * scenario.link.delayMs + static_cast<double>(ahead + final->bytes) / run.bytesPerMs;
      // A refresh, and a millisecond of rounding each way.
      const double allowedMs = std::max(static_cast<double>(boundMs), floorMs) + kRefreshMs + 2;
      const double tookMs = final->shownMs - static_cast<double>(lastKeyMs);
      if (tookMs > allowedMs) {
        run.failures.push_back("final page " + std::to_string(static_cast<long>(tookMs)) +
                               " ms after the last key, allowed " +
                               std::to_string(static_cast<long>(allowedMs)));
      }
    }
  }
  // The frames a round trip carries, plus one, the one being written.
  size_t largest = 1;
  size_t smallest = SIZE_MAX;
  for (const Run::Frame& frame : run.frames) {
    largest = std::max(largest, frame.bytes);
    smallest = std::min(smallest, frame.bytes);
  }
  const double tripBytes = 2.0 * scenario.link.delayMs * run.bytesPerMs;
  const int bound = 2 + static_cast<int>(tripBytes / static_cast<double>(smallest));
  if (answers && run.mostInFlight > bound) {
    run.failures.push_back(std::to_string(run.mostInFlight) + " frames in flight, at most " +
                           std::to_string(bound));
  }
  gRun = nullptr;
  return run.failures;
}

// The grid over one way out, so that each runs as a test of its own.
void SimulateGrid(WayOut wayOut) {
  const Link links[] = {
      {16000, 300, 0}, {32000, 0, 0},   {64000, 0, 0},      {64000, 100, 0},  {64000, 300, 0},
      {256000, 30, 0}, {1000000, 0, 0}, {64000, 100, 4096}, {16000, 0, 4096}, {1000000, 5, 4096},
  };
  const PageKind pages[] = {kSilencePage, kTonePage, kSweepPage, kNoisePage, kAlternatingPage};
  const Keys keys[] = {Keys::kOne,        Keys::kHold,  Keys::kHoldThenBack,
                       Keys::kWheelBurst, Keys::kPaste, Keys::kSplit};
  int scenarios = 0;
  int failed = 0;
  for (const FarTerminal& terminal : kTerminals) {
    for (const Link& link : links) {
      for (PageKind page : pages) {
        for (Keys key : keys) {
          // Without an answer the round trip is not known, and a sequence
          // split by more than the shortest wait cannot be told from Esc.
          if (key == Keys::kSplit && terminal.attributes == nullptr) continue;
          for (bool atOnce : {true, false}) {
            const Scenario scenario = {&terminal, link, page, key, wayOut, atOnce};
            ++scenarios;
            const std::vector<std::string> failures = Simulate(scenario);
            if (failures.empty()) continue;
            ++failed;
            std::string text = Describe(scenario) + ":";
            for (const std::string& failure : failures) text += "\n  " + failure;
            ADD_FAILURE() << text;
          }
        }
      }
    }
  }
  std::printf("%d scenarios, %d failed\n", scenarios, failed);
}

TEST(TermViewOverALink, Esc) {
  SimulateGrid(WayOut::kEsc);
}

TEST(TermViewOverALink, CtrlC) {
  SimulateGrid(WayOut::kCtrlC);
}

TEST(TermViewOverALink, Terminated) {
  SimulateGrid(WayOut::kTerminate);
}

TEST(TermViewOverALink, StoppedAndContinued) {
  SimulateGrid(WayOut::kStopContinue);
}

}  // namespace
