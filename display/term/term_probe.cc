// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_probe.h"

#include <chafa.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "display/term/command_output.h"

// Gathers what is known of the terminal from libchafa's database, the environment, the window
// size, tmux and the terminal's own answers. kStandardTermProbe binds the lookups to the process's
// standard streams. The queries go through TermAsking's callbacks instead: AskTerminal writes them
// and AwaitAttributes folds the answers into the facts. AskTmuxViewers reads the traits'
// multiplexer and repliedSixel, so both must be set before it is called.
extern char** environ;

namespace {

// tmux lists its clients within a few milliseconds; a slower answer is taken
// as none.
constexpr int kTmuxAnswerMs = 250;
constexpr size_t kTmuxAnswerMax = 64 * 1024;

bool StandardIsTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

bool AskStandardTmux(const char* pane) {
  // TMUX_PANE may be unset, and a string_view must not be built from a null pointer.
  return AskTmuxViewersSixel(pane != nullptr ? pane : "");
}

long ReadStandardInput(uint8_t* bytes, size_t capacity, long timeoutMs) {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  int ready = 0;
  do {
    // A signal restarts the wait with the full timeout: 100 ms interrupted after 60 can last 160
    // in all.
    ready = poll(&input, 1, static_cast<int>(timeoutMs));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return ready;
  const ssize_t count = read(STDIN_FILENO, bytes, capacity);
  // A read of 0 bytes is the end of the input; it becomes -1 because 0 already means the timeout.
  return count > 0 ? count : -1;
}

}  // namespace

const TermProbe kStandardTermProbe = {
    .isTerminal = StandardIsTerminal,
    .knownFacts = KnownTermFacts,
    .size = TerminalSize,
    .askTmuxViewersSixel = AskStandardTmux,
    .readTerminal = ReadStandardInput,
};

void AskTmuxViewers(TermTraits* traits, const TermProbe& probe, const char* pane) {
  if (traits->multiplexer == kTmux && traits->repliedSixel) {
    traits->viewersSixel = probe.askTmuxViewersSixel(pane);
  }
}

bool AskTerminal(TermFacts* facts, const TermAsking& asking, long deadlineMs) {
  // One write, one answer counted: the attributes, which come last.
  std::string queries = kAnswerForms[TerminalAnswer::kSixelLimit].query;
  queries += kAttributesQuery;
  asking.write(asking.context, queries.data(), queries.size());
  return AwaitAttributes(facts, asking, deadlineMs);
}

// The deadline is a point in time, not a duration, so keys and reports arriving meanwhile do not
// prolong the wait.
bool AwaitAttributes(TermFacts* facts, const TermAsking& asking, long deadlineMs) {
  for (;;) {
    const TerminalInput input = asking.next(asking.context, deadlineMs);
    if (input.kind == TerminalInput::kTimeout) return false;
    if (input.kind != TerminalInput::kAnswer) {
      asking.other(asking.context, input);
      continue;
    }
    if (facts != nullptr) *facts = WithAnswer(*facts, input.answer);
    switch (input.answer.kind) {
      case TerminalAnswer::kAttributes:
        return true;
      case TerminalAnswer::kSixelLimit:
        // Leaves the switch, not the loop: the attributes, asked for last, are still to come.
        break;
    }
  }
}

TermFacts KnownTermFacts() {
  ChafaTermDb* database = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_detect(database, environ);
  TermFacts facts = {};
  facts.databaseSixel = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  facts.databaseKitty =
      chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  facts.databaseIterm2 = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  facts.databaseDirect = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT);
  facts.database256 = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_256);
  // The info is released only after the last sequence is looked up; the default database belongs
  // to libchafa and is not released here.
  chafa_term_info_unref(info);
  // These pointers are borrowed from the environment, null where a variable is unset, and hold
  // only while it is not changed.
  facts.term = std::getenv("TERM");
  facts.tmux = std::getenv("TMUX");
  facts.tmuxPane = std::getenv("TMUX_PANE");
  facts.sty = std::getenv("STY");
  facts.lcAll = std::getenv("LC_ALL");
  facts.lcCtype = std::getenv("LC_CTYPE");
  facts.lang = std::getenv("LANG");
  return facts;
}

TermSize TerminalSize() {
  winsize size = {};
  // A call can succeed and still report zero cells, so that counts as no report; zero pixel sizes
  // pass through.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return {80, 24, 0, 0};  // what a terminal that reports nothing most likely is
  }
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

bool AskTmuxViewersSixel(std::string_view pane) {
  const char* argv[] = {"tmux", "list-clients", "-F", kTmuxClientsFormat, nullptr};
  std::string listing;
  // The listing is parsed only if the command succeeded, so a failure or a late answer gives
  // false.
  return CommandOutput(argv, kTmuxAnswerMs, kTmuxAnswerMax, &listing) &&
         TmuxViewersSixel(listing, pane);
}
