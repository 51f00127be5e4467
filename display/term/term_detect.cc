// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_detect.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A terminal reports no more than this many attributes; a longer run is noise.
constexpr size_t kMaxReplyLength = 64;

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// One reply of the form ESC [ ? numbers final, where the numbers are separated
// by ';' and the final byte is 'c' (attributes) or 'S' (graphics).
struct Reply {
  enum Kind : uint8_t { kNone, kUnfinished, kAttributes, kGraphics };
  Kind kind;
  size_t length;
  std::vector<int> numbers;
};

// Reads the reply that may start at bytes[0], an ESC.
Reply ReadReply(const uint8_t* bytes, size_t length) {
  static const uint8_t kIntroducer[] = {0x1b, '[', '?'};
  const size_t compared = std::min(length, sizeof kIntroducer);
  if (std::memcmp(bytes, kIntroducer, compared) != 0) return {Reply::kNone, 0, {}};
  Reply reply = {Reply::kUnfinished, 0, {}};
  int value = 0;
  bool digits = false;
  for (size_t i = sizeof kIntroducer; i < length; ++i) {
    if (i >= kMaxReplyLength) return {Reply::kNone, 0, {}};
    const uint8_t byte = bytes[i];
    if (byte >= '0' && byte <= '9') {
      value = std::min(value * 10 + (byte - '0'), 100000);
      digits = true;
      continue;
    }
    if (byte != ';' && byte != 'c' && byte != 'S') return {Reply::kNone, 0, {}};
    reply.numbers.push_back(digits ? value : 0);
    value = 0;
    digits = false;
    if (byte == ';') continue;
    reply.kind = byte == 'c' ? Reply::kAttributes : Reply::kGraphics;
    reply.length = i + 1;
    return reply;
  }
  return length >= kMaxReplyLength ? Reply{Reply::kNone, 0, {}} : reply;
}

}  // namespace

const char* TermModeName(TermMode mode) {
  switch (mode) {
    case kTermSymbols:
      return "symbols";
    case kTermSixel:
      return "sixel";
    case kTermKitty:
      return "kitty";
    case kTermIterm2:
      return "iterm2";
  }
  return "symbols";
}

TermMode ChooseTermMode(const TermTraits& traits) {
  // The terminal's own word beats the database: it is the one thing a
  // multiplexer answers for itself, and xterm lists sixel only in its reply.
  if (traits.repliedSixel) return kTermSixel;
  // A multiplexer passes no kitty or iTerm2 images and drops sixel it did not
  // announce, whatever the outer terminal can do.
  if (traits.insideMultiplexer) return kTermSymbols;
  if (traits.databaseKitty) return kTermKitty;
  if (traits.databaseIterm2) return kTermIterm2;
  if (traits.databaseSixel) return kTermSixel;
  return kTermSymbols;
}

bool MultiplexerNamed(const char* term, const char* tmux) {
  if (tmux != nullptr && *tmux != '\0') return true;
  return StartsWith(term, "screen") || StartsWith(term, "tmux");
}

bool LinuxConsoleNamed(const char* term) {
  return StartsWith(term, "linux");
}

bool LinuxConsoleFont(const char* term) {
  // screen passes 16-colour SGR on as it is, but maps the 256 colours to the
  // console's 16 its own way (brown comes out red).
  return LinuxConsoleNamed(term) || StartsWith(term, "screen.linux");
}

TermReplies SplitReplies(const uint8_t* bytes, size_t length, bool timeUp) {
  TermReplies replies = {false, false, false, 0, 0, {}, length};
  for (size_t i = 0; i < length;) {
    Reply reply = bytes[i] == 0x1b ? ReadReply(bytes + i, length - i) : Reply{Reply::kNone, 0, {}};
    switch (reply.kind) {
      case Reply::kNone:
        replies.keys.push_back(static_cast<char>(bytes[i]));
        ++i;
        continue;
      case Reply::kUnfinished:
        // Keys arrive whole, so the bytes' tail is the start of a reply; only
        // a lone ESC may be a key as well.
        if (!timeUp) {
          replies.unfinished = true;
          replies.used = i;
        } else if (length - i == 1) {
          replies.keys.push_back('\x1b');
        }
        return replies;
      case Reply::kAttributes:
        replies.attributes = true;
        replies.sixel =
            std::find(reply.numbers.begin(), reply.numbers.end(), 4) != reply.numbers.end();
        break;
      case Reply::kGraphics:
        // Item 2 is the sixel geometry, status 0 success.
        if (reply.numbers.size() == 4 && reply.numbers[0] == 2 && reply.numbers[1] == 0) {
          replies.sixelMaxWidth = reply.numbers[2];
          replies.sixelMaxHeight = reply.numbers[3];
        }
        break;
    }
    i += reply.length;
  }
  return replies;
}
