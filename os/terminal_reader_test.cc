// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/terminal_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::literals;

// A terminal at the end of a link of the test's making: what arrives when,
// on a clock that moves only while the reader waits, so nothing sleeps.
class FakeTerminal {
 public:
  /// The bytes arrive at atMs, all in one read unless the reader's room is
  /// smaller.
  void Arrive(long atMs, std::string_view bytes) {
    if (!bytes.empty()) arrivals.push_back({atMs, std::string(bytes)});
  }
  /// A signal comes at atMs.
  void Interrupt(long atMs) { arrivals.push_back({atMs, {}, true}); }
  /// The input ends after the last arrival.
  void End() { ends = true; }

  ByteSource Source() { return {.read = Read, .nowMs = Now, .context = this}; }

  long nowMs = 0;
  int reads = 0;

 private:
  struct Arrival {
    long atMs;
    std::string bytes;
    bool signal = false;
  };

  static long Read(void* context, uint8_t* bytes, size_t capacity, long timeoutMs) {
    FakeTerminal& terminal = *static_cast<FakeTerminal*>(context);
    ++terminal.reads;
    if (terminal.arrivals.empty() && terminal.ends) return ByteSource::kEnd;
    if (terminal.arrivals.empty() ||
        (timeoutMs >= 0 && terminal.arrivals.front().atMs > terminal.nowMs + timeoutMs)) {
      if (timeoutMs < 0) {
        ADD_FAILURE() << "the reader waits for ever at " << terminal.nowMs << " ms";
        return ByteSource::kEnd;
      }
      terminal.nowMs += timeoutMs;
      return ByteSource::kTimeout;
    }
    Arrival& next = terminal.arrivals.front();
    terminal.nowMs = std::max(terminal.nowMs, next.atMs);
    if (next.signal) {
      terminal.arrivals.pop_front();
      return ByteSource::kInterrupted;
    }
    const size_t count = std::min(capacity, next.bytes.size());
    std::copy_n(next.bytes.data(), count, bytes);
    next.bytes.erase(0, count);
    if (next.bytes.empty()) terminal.arrivals.pop_front();
    return static_cast<long>(count);
  }

  static long Now(void* context) { return static_cast<FakeTerminal*>(context)->nowMs; }

  std::deque<Arrival> arrivals;
  bool ends = false;
};

std::string Describe(const TerminalInput& input) {
  switch (input.kind) {
    case TerminalInput::kKey:
      if (input.key.kind == KeyInput::kExtended)
        return "extended " + std::to_string(input.key.code);
      if (input.key.code == kEscKey) return "Esc";
      return std::string(1, static_cast<char>(input.key.code));
    case TerminalInput::kAnswer:
      switch (input.answer.kind) {
        case TerminalAnswer::kAttributes:
          return input.answer.sixel ? "attributes with sixel" : "attributes";
        case TerminalAnswer::kSixelLimit:
          return "sixel limit " + std::to_string(input.answer.sixelMaxWidth) + "x" +
                 std::to_string(input.answer.sixelMaxHeight);
      }
      break;
    case TerminalInput::kPointer:
      return "pointer";
    case TerminalInput::kTimeout:
      return "timeout";
    case TerminalInput::kInterrupted:
      return "interrupted";
  }
  return "?";
}

struct Reading {
  FakeTerminal terminal;
  std::unique_ptr<TerminalReader> reader = std::make_unique<TerminalReader>();

  std::string Next(long deadlineMs = -1) {
    return Describe(ReadTerminalInput(reader.get(), terminal.Source(), deadlineMs));
  }
  std::vector<std::string> Inputs(size_t count) {
    std::vector<std::string> inputs;
    inputs.reserve(count);
    for (size_t i = 0; i < count; ++i) inputs.push_back(Next());
    return inputs;
  }
};

const std::string kUp = "extended " + std::to_string(kUpScan);

TEST(TerminalReader, TellsALoneEscFromASplitSequenceByTheGap) {
  struct Case {
    long splitMs;
    std::vector<std::string> inputs;
  } cases[] = {
      {0, {kUp}},
      {kEscapeGapMs, {kUp}},
      {kEscapeGapMs + 1, {"Esc", "[", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.splitMs);
    Reading reading;
    reading.terminal.Arrive(0, "\x1b"sv);
    reading.terminal.Arrive(c.splitMs, "[A"sv);
    EXPECT_EQ(reading.Inputs(c.inputs.size()), c.inputs);
  }
  Reading lone;
  lone.terminal.Arrive(10, "\x1b"sv);
  EXPECT_EQ(lone.Next(), "Esc");
  EXPECT_EQ(lone.terminal.nowMs, 10 + kEscapeGapMs);
}

TEST(TerminalReader, TheGapGrowsWithTheRoundTrip) {
  struct Case {
    long roundTripMs, gapMs;
  } cases[] = {
      {-1, 80}, {0, 80}, {2, 80}, {160, 80}, {300, 150}, {600, 300}, {1000, 500}, {20000, 500},
  };
  for (const Case& c : cases) {
    TerminalReader reader;
    SetRoundTrip(&reader, c.roundTripMs);
    EXPECT_EQ(reader.gapMs, c.gapMs) << c.roundTripMs;
  }
}

// Over a link 300 ms each way a wheel notch or an arrow split 100 ms apart is
// still one key; over a local one a lone Esc is Esc at once.
TEST(TerminalReader, ASequenceSplitOnASlowLinkIsOneKey) {
  Reading slow;
  SetRoundTrip(slow.reader.get(), 600);
  slow.terminal.Arrive(0, "\x1b[<65;"sv);
  slow.terminal.Arrive(100, "3;4M\x1b"sv);
  slow.terminal.Arrive(200, "[A"sv);
  const std::string kRight = "extended " + std::to_string(kRightScan);
  EXPECT_EQ(slow.Inputs(2), (std::vector{kRight, kUp}));

  Reading local;
  SetRoundTrip(local.reader.get(), 1);
  local.terminal.Arrive(0, "\x1b"sv);
  local.terminal.Arrive(500, "[A"sv);
  EXPECT_EQ(local.Next(), "Esc");
  EXPECT_LE(local.terminal.nowMs, 80);
}

// A terminal display's answers arrive among the keys typed meanwhile, in one
// read or split across several.
TEST(TerminalReader, AnswersComeOutOfTheKeysInOrder) {
  Reading reading;
  reading.terminal.Arrive(0, "a\x1b[?2;0;1300;500S\x1b[C\x1b[?63;4"sv);
  // The answer's rest comes later than a key's would: it is still waited
  // for, past the deadline.
  reading.terminal.Arrive(1500, ";22cq"sv);
  EXPECT_EQ(reading.Inputs(3),
            (std::vector{"a"s, "sixel limit 1300x500"s, "extended " + std::to_string(kRightScan)}));
  EXPECT_EQ(reading.terminal.reads, 1);
  EXPECT_EQ(reading.Next(0), "attributes with sixel");
  EXPECT_EQ(reading.Next(0), "q");
}

// Each answer of the table, its rest split off after its introducer and
// arriving long after any key's would, is still one answer.
TEST(TerminalReader, WaitsForTheRestOfEveryAnswer) {
  for (const AnswerForm& form : kAnswerForms) {
    std::string numbers;
    std::string answer;
    switch (form.kind) {
      case TerminalAnswer::kAttributes:
        numbers = "62;4;22";
        answer = "attributes with sixel";
        break;
      case TerminalAnswer::kSixelLimit:
        numbers = "2;0;1000;800";
        answer = "sixel limit 1000x800";
        break;
    }
    SCOPED_TRACE(answer);
    Reading reading;
    reading.terminal.Arrive(0, form.introducer);
    reading.terminal.Arrive(1500, numbers + form.finalByte + "q");
    EXPECT_EQ(reading.Next(0), answer);
    EXPECT_EQ(reading.Next(), "q");
  }
}

TEST(TerminalReader, GivesUpAtTheDeadlineOrASignalAndKeepsWhatItRead) {
  Reading reading;
  reading.terminal.Arrive(40, "\x1b["sv);
  reading.terminal.Interrupt(50);
  reading.terminal.Arrive(60, "A"sv);
  EXPECT_EQ(reading.Next(30), "timeout");
  EXPECT_EQ(reading.terminal.nowMs, 30);
  EXPECT_EQ(reading.Next(), "interrupted");
  EXPECT_EQ(reading.Next(), kUp);
}

// A megabyte of pasted text, full of what would be keys and sequences and
// parts of the end marker, in chunks of odd sizes and the end marker split
// at each place: no key comes of it, the reads are a few big ones, and the
// Esc typed behind it is read as soon as its gap is over.
TEST(TerminalReader, DropsABracketedPasteWholeAsItComes) {
  const std::string_view kPasted = "text\x03\x1b[A\x1b[201\x1b[20\x1b[200~q\x1b[<65;1;1M\r\x1b"sv;
  std::string paste;
  while (paste.size() < 1024 * 1024) paste += kPasted;
  const size_t kChunks[] = {4093, 1, 777, kReaderCapacity + 3, 5, 16411};
  const std::string_view marker = kPasteEndMarker;
  for (size_t split = 0; split <= marker.size(); ++split) {
    SCOPED_TRACE(split);
    Reading reading;
    reading.terminal.Arrive(0, "a"sv);
    reading.terminal.Arrive(0, kPasteStartMarker);
    int arrivals = 2;
    for (size_t at = 0, chunk = 0; at < paste.size(); at += kChunks[chunk++ % std::size(kChunks)]) {
      reading.terminal.Arrive(
          0, std::string_view(paste).substr(at, kChunks[chunk % std::size(kChunks)]));
      ++arrivals;
    }
    reading.terminal.Arrive(0, marker.substr(0, split));
    reading.terminal.Arrive(0, std::string(marker.substr(split)) + "b");
    reading.terminal.Arrive(10, "\x1b"sv);
    EXPECT_EQ(reading.Inputs(3), (std::vector<std::string>{"a", "b", "Esc"}));
    EXPECT_EQ(reading.terminal.nowMs, 10 + kEscapeGapMs);
    // A chunk in one read, one bigger than the buffer in two.
    EXPECT_LT(reading.terminal.reads, 2 * arrivals);
  }
}

// A paste goes on past a deadline, and ends with the input if its end
// marker never comes.
TEST(TerminalReader, APasteOutlastsADeadlineAndEndsWithTheInput) {
  Reading reading;
  reading.terminal.Arrive(0, "\x1b[200~ab"sv);
  reading.terminal.Arrive(100, "c\x1b[201~x\x1b[200~\x1b[201"sv);
  reading.terminal.End();
  EXPECT_EQ(reading.Next(50), "timeout");
  EXPECT_EQ(reading.Inputs(2), (std::vector<std::string>{"x", "Esc"}));
}

// Standard input that ends (a pipe, a closed terminal) quits the view; a
// sequence cut short by the end is taken as it stands.
TEST(TerminalReader, TheEndOfInputReadsAsEsc) {
  Reading reading;
  reading.terminal.Arrive(0, "x\x1b["sv);
  reading.terminal.End();
  EXPECT_EQ(reading.Inputs(5), (std::vector<std::string>{"x", "Esc", "[", "Esc", "Esc"}));
}

}  // namespace
