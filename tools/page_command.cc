// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_command.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/console.h"
#include "os/file.h"
#include "os/pc_keys.h"
#include "screen/framebuffer.h"
#include "screen/shown_text.h"
#include "tools/page_compare.h"
#include "tools/page_numbers.h"
#include "tools/page_output.h"
#include "tools/page_picture.h"
#include "tools/page_whole.h"
#include "viewer/page_render.h"
#include "viewer/viewer_nav.h"
#include "wav/wav_inspect.h"

namespace {

// Turns a command line into a picture, a listing or a comparison, and into an exit status.
// ParseOptions settles what can be decided without the file, RunPageCommand opens the output and
// checks the input, and Compare, PrintNumbers or Picture then makes the result. The check passes
// its findings on through globals such as gDataRegion and gSampleRate, so the later steps work on
// the file that was checked last. Pages are drawn into the shared screen first and only then shown
// in the terminal or encoded as PNG.
constexpr const char* kName = "tonplot-page";
constexpr int8_t kStartLevel = 90;
constexpr long kLowestLevel = 20;
// The level is narrowed to int8_t for drawing, so this limit must not go above 127.
constexpr long kHighestLevel = 125;
constexpr long kLargestSize = 4096;
constexpr long kNumbersByDefault = 16;
// The samples' colour in the viewer.
constexpr uint8_t kWholeColour = 2;

// The limits, defaults and status numbers stand here as plain text, so a change to the constants
// has to be repeated here and in the messages of ParseOptions.
constexpr const char kHelp[] =
    "Usage: tonplot-page [OPTION]... FILE\n"
    "  or:  tonplot-page -c [OPTION]... FILE1 FILE2\n"
    "Draws the page of an 8-bit mono WAV file that tonplot's viewer shows, or the\n"
    "whole file, as a PNG image, prints the file's samples as numbers, or\n"
    "compares two files.\n"
    "\n"
    "  -p, --position=N       the page from sample N of the data (default 0);\n"
    "                         'end' for the last page, as the End key gives it\n"
    "  -w, --whole            the whole data in the viewer's frame: the smallest and\n"
    "                         largest sample under each column, the pages marked\n"
    "                         by the positions -p takes\n"
    "  -l, --level=N          the sampling level, 20 to 125 (default 90)\n"
    "  -o, --output=PATH      write the PNG (or the numbers) to PATH: a file gets\n"
    "                         them only once they are made whole, a device or a\n"
    "                         pipe as they come; never the input FILE. '-' or no\n"
    "                         -o is standard output (where that is a terminal,\n"
    "                         the page is shown in it)\n"
    "  -s, --size=N           the PNG scaled to N pixels wide, 3/4 of that high\n"
    "  -t, --thumbnail=N      the whole data as a thumbnail N pixels wide, 3/4 of\n"
    "                         that high: the waveform alone, filling it\n"
    "  -n, --numbers=FROM[,COUNT]\n"
    "                         print COUNT samples (default 16) from sample FROM:\n"
    "                         position, file offset, hex, unsigned, signed\n"
    "  -S, --summary          print a summary of the data\n"
    "  -c, --compare          compare FILE1 with FILE2 sample by sample: the page\n"
    "                         with the first difference (or -p's) with FILE2\n"
    "                         drawn over it, with -w the whole file with FILE2's\n"
    "                         columns over it; with -S the figures of the difference\n"
    "  -h, --help             print this help and end\n"
    "  -V, --version          print the version and end\n"
    "\n"
    "A file that fails a check gets one line on standard error for each, as\n"
    "tonplot's report prints them, and status 1; a wrong command line status 64,\n"
    "a result that cannot be written (or an output that is an input) 73, a failed\n"
    "read the run-time error line and its number. Compared files end with 0 where\n"
    "they hold the same samples at the same rate, 200 where they do not.\n";

// What the command line asks for. An empty optional means the option was not given, and so does 0
// for the size and the thumbnail, whose given values start at 1.
struct Options {
  std::optional<std::string> position;
  bool whole = false;
  long level = kStartLevel;
  std::optional<std::string> output;
  long size = 0;
  long thumbnail = 0;
  std::optional<long> numbersFrom;
  long numbersCount = kNumbersByDefault;
  bool summary = false;
  bool compare = false;
  std::string file;
  std::string second;  // the file compared with the first
};

// Outside text (a path, an argument) as it may be shown on a terminal.
std::string Shown(const std::string& text) {
  return ShownText(text, ShownAs::kUtf8);
}

// Hands the status back so that a caller can report and return in one statement; the hint about
// the help follows only a wrong command line.
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
  if (status == kPageExitUsage) std::fprintf(stderr, "Try '%s --help'.\n", kName);
  return status;
}

// A whole decimal number within the limits, and nothing else.
std::optional<long> Number(const char* text, long lowest, long highest) {
  char* end = nullptr;
  // strtol tells of an overflow through errno and does not clear it on success, so an old value
  // has to go first. An empty argument is caught by end == text, and one such as "12x" by the
  // character left at end.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < lowest || value > highest) return {};
  return value;
}

// What ParseOptions returns when the command goes on.
constexpr int kGoOn = -1;

// Fills the options from the command line; kGoOn, or the status to end with.
int ParseOptions(int argc, char** argv, Options* options) {
  // Each long option returns the letter of its short form, so one switch serves both.
  static const option kLong[] = {
      {"position", required_argument, nullptr, 'p'}, {"whole", no_argument, nullptr, 'w'},
      {"level", required_argument, nullptr, 'l'},    {"output", required_argument, nullptr, 'o'},
      {"size", required_argument, nullptr, 's'},     {"thumbnail", required_argument, nullptr, 't'},
      {"numbers", required_argument, nullptr, 'n'},  {"summary", no_argument, nullptr, 'S'},
      {"compare", no_argument, nullptr, 'c'},        {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},        {nullptr, 0, nullptr, 0},
  };
  optind = 0;  // getopt starts afresh, also on a second run in one process
  opterr = 0;  // its messages are ours
  for (int c; (c = getopt_long(argc, argv, "p:wl:o:s:t:n:SchV", kLong, nullptr)) != -1;) {
    std::optional<long> value;
    switch (c) {
      case 'p':
        // Kept as text because 'end' and the upper limit depend on the data's length, which is
        // known only after the file is checked.
        options->position = optarg;
        break;
      case 'w':
        options->whole = true;
        break;
      case 'l':
        value = Number(optarg, kLowestLevel, kHighestLevel);
        if (!value) return Fail(kPageExitUsage, "the level is 20 to 125");
        options->level = *value;
        break;
      case 'o':
        options->output = optarg;
        break;
      case 's':
        value = Number(optarg, 1, kLargestSize);
        if (!value) return Fail(kPageExitUsage, "the size is 1 to 4096");
        options->size = *value;
        break;
      case 't':
        value = Number(optarg, 1, kLargestSize);
        if (!value) return Fail(kPageExitUsage, "the thumbnail's size is 1 to 4096");
        options->thumbnail = *value;
        break;
      case 'n': {
        std::string range = optarg;
        // Without a comma the position is npos, and substr then takes the whole argument: "100"
        // gives 16 samples from 100, "100,5" gives 5. In "100," the count is an empty text, which
        // Number refuses.
        const size_t comma = range.find(',');
        value = Number(range.substr(0, comma).c_str(), 0, INT32_MAX);
        std::optional<long> count = comma == std::string::npos
                                        ? kNumbersByDefault
                                        : Number(range.substr(comma + 1).c_str(), 1, INT32_MAX);
        if (!value || !count) {
          return Fail(kPageExitUsage, "the numbers are FROM[,COUNT]: FROM from 0, COUNT from 1");
        }
        options->numbersFrom = value;
        options->numbersCount = *count;
        break;
      }
      case 'S':
        options->summary = true;
        break;
      case 'c':
        options->compare = true;
        break;
      case 'h':
        // Help and version end the parsing at once, so options after them go unread and no FILE is
        // needed.
        std::fputs(kHelp, stdout);
        return kPageExitOk;
      case 'V':
        std::printf("%s (tonplot) %s\n", kName, TONPLOT_VERSION);
        return kPageExitOk;
      default:
        return Fail(kPageExitUsage, "unknown option or missing value: " + Shown(argv[optind - 1]));
    }
  }
  // Combinations are checked after the loop, so the order in which the options were given does not
  // matter.
  if (options->position && (options->whole || options->thumbnail > 0)) {
    return Fail(kPageExitUsage, "-p draws a page; -w and -t the whole file");
  }
  if (options->whole && options->thumbnail > 0) {
    return Fail(kPageExitUsage, "-w draws the whole file in the viewer's frame, -t alone");
  }
  if (options->compare && options->thumbnail > 0) {
    return Fail(kPageExitUsage, "two files are compared on a page or the whole file");
  }
  // GNU getopt_long moves the operands behind the options unless POSIXLY_CORRECT is set, so optind
  // marks the first FILE even where an option followed it.
  if (options->compare) {
    if (argc - optind != 2) return Fail(kPageExitUsage, "two FILEs are compared");
    if (options->numbersFrom) return Fail(kPageExitUsage, "the numbers are of one FILE");
    options->second = argv[optind + 1];
  } else if (argc - optind != 1) {
    return Fail(kPageExitUsage, "one FILE is needed");
  }
  options->file = argv[optind];
  return kGoOn;
}

int WriteFailed(const ResultOutput& output) {
  // A reader that went away is no failure to tell of.
  if (output.error().empty()) return kPageExitCannotWrite;
  return Fail(kPageExitCannotWrite, output.error());
}

// Prints the sample lines before the summary when both are asked for. Finish is reached only if
// every write succeeded, and its own failure counts as a failed write.
int PrintNumbers(const Options& options, ResultOutput& output) {
  const auto write = [&output](std::string_view bytes) { return output.Write(bytes); };
  if (options.numbersFrom && !WriteSampleLines(*options.numbersFrom, options.numbersCount, write)) {
    return WriteFailed(output);
  }
  if (options.summary && !output.Write(InspectedSummary())) return WriteFailed(output);
  return output.Finish() ? kPageExitOk : WriteFailed(output);
}

// The height of a picture `width` pixels wide.
int HeightFor(long width) {
  // Adding 2 before the division rounds three quarters of the width to the nearest whole number:
  // 640 gives 480, and 5 gives 17 / 4 = 4 rather than 3.
  return std::max(1, static_cast<int>((width * 3 + 2) / 4));
}

// Makes the picture straight from the column extremes without drawing on the screen buffer. The
// terminal is refused before any samples are read for it.
int Thumbnail(const Options& options, ResultOutput& output) {
  if (!options.output && isatty(STDOUT_FILENO)) {
    return Fail(kPageExitUsage, "a thumbnail goes to a file (-o) or a pipe, not to a terminal");
  }
  const std::vector<ColumnExtremes> columns =
      InspectedColumnExtremes(static_cast<int>(options.thumbnail));
  return output.Write(ThumbnailPng(columns, HeightFor(options.thumbnail))) && output.Finish()
             ? kPageExitOk
             : WriteFailed(output);
}

// What is drawn over the picture, from the page's position (0 for the whole
// file).
using DrawOver = std::function<void(int32_t)>;

// Draws the page the options ask for, and then whatever is drawn over it;
// kGoOn, or the status to end with.
int DrawPageAsked(const Options& options, const DrawOver& drawOver) {
  int32_t position = 0;
  const std::string asked = options.position.value_or("0");
  if (asked == "end") {
    // Plays the End key to the viewer's own stepping, starting from position 0, so that the tool
    // and the viewer agree on where the last page begins.
    position = StepViewer({0, kStartLevel}, gDataRegion.dataLength, kEndScan, true).pagePosition;
  } else {
    const std::optional<long> value = Number(asked.c_str(), 0, INT32_MAX);
    // The viewer never pages to the data's end or past it.
    if (!value || (*value != 0 && *value >= gDataRegion.dataLength)) {
      // Position 0 is let through even when there is no data, and the max keeps the stated limit
      // from becoming -1. With 1000 samples, 999 is accepted and 1000 is refused.
      return Fail(kPageExitUsage, "the position is 0 to " +
                                      std::to_string(std::max(gDataRegion.dataLength - 1, 0)) +
                                      " or 'end' in this file");
    }
    position = static_cast<int32_t>(*value);
  }
  if (!DrawViewerFrame(position, static_cast<int8_t>(options.level))) {
    return Fail(kPageExitCannotWrite, "no memory for the picture");
  }
  // The overlay comes after the finished page so that it lies on top, and it gets the resolved
  // position, since 'end' becomes a number only in this function. An empty function means nothing
  // is drawn over the page.
  if (drawOver) drawOver(position);
  return kGoOn;
}

// Draws the frame for the whole data, then one column of extremes for each screen pixel across,
// then the overlay. Each layer covers the one before, so the order matters.
int DrawWholeAsked(const Options& options, const DrawOver& drawOver) {
  const auto level = static_cast<int8_t>(options.level);
  if (!DrawWholeFrame(level)) return Fail(kPageExitCannotWrite, "no memory for the picture");
  DrawColumnExtremes(InspectedColumnExtremes(kScreenWidth), kWholeColour, level);
  if (drawOver) drawOver(0);
  return kGoOn;
}

// Draws first and chooses the destination afterwards. A status other than kGoOn means there is no
// picture to send, so it is returned before anything is written.
int Picture(const Options& options, ResultOutput& output, const DrawOver& drawOver = {}) {
  if (options.thumbnail > 0) return Thumbnail(options, output);
  const int drawn =
      options.whole ? DrawWholeAsked(options, drawOver) : DrawPageAsked(options, drawOver);
  if (drawn != kGoOn) return drawn;
  if (!options.output && isatty(STDOUT_FILENO)) {
    // The terminal takes the screen as drawn; the size given with -s plays no part here.
    ShowScreenInTerminal();
    return kPageExitOk;
  }
  const int width = options.size > 0 ? static_cast<int>(options.size) : kScreenWidth;
  const int height = options.size > 0 ? HeightFor(options.size) : kScreenHeight;
  return output.Write(ScreenPng(width, height)) && output.Finish() ? kPageExitOk
                                                                   : WriteFailed(output);
}

// With a single file the check's own lines are enough; with two, a further line names the one they
// belong to.
int FailedCheck(const Options& options, const std::string& path) {
  if (!options.compare) return kPageExitFailedCheck;
  return Fail(kPageExitFailedCheck, Shown(path) + " failed the checks above");
}

// Both files checked, the first one again last, so that it is the file the
// page is drawn from and the second is read beside it.
int Compare(const Options& options, ResultOutput& output) {
  // The extent and the rate are read from globals that the next check overwrites, so they are
  // copied first.
  const ComparedFile first = {InspectedExtent(), gSampleRate};
  close(ReleaseDataFile());
  // The error count is shared by all checks, so each file starts again from 0.
  ErrorCount = 0;
  if (!CheckWavFile(options.second, ReportLines::kFailuresOnly)) {
    return FailedCheck(options, options.second);
  }
  const ComparedFile second = {InspectedExtent(), gSampleRate};
  // This function owns the second file's descriptor from here on: it is closed below if the first
  // file fails its second check, and otherwise after the last drawing from it.
  const int secondFd = ReleaseDataFile();
  ErrorCount = 0;
  if (!CheckWavFile(options.file, ReportLines::kFailuresOnly)) {
    close(secondFd);
    return FailedCheck(options, options.file);
  }
  // The whole file's columns come in the same pass as the figures.
  ColumnComparison columns(first.extent.present, second.extent.present, kScreenWidth);
  // The columns are gathered only for a picture of the whole file. With -S just the figures are
  // printed, so a null pointer is passed instead.
  const SampleComparison comparison = CompareWithInspected(
      second, secondFd, options.whole && !options.summary ? &columns : nullptr);
  int status = kPageExitOk;
  if (options.summary) {
    status = output.Write(ComparisonText(first, second, comparison)) && output.Finish()
                 ? kPageExitOk
                 : WriteFailed(output);
  } else {
    Options shown = options;
    // With neither -w nor -p the page holding the first difference is chosen, rounded down to a
    // page start: with 640 samples to a page, a difference at 1500 gives 1500 - 220 = 1280. A
    // difference at 0 needs no change, since the default page starts there.
    if (!options.whole && !options.position && comparison.firstAt > 0) {
      shown.position = std::to_string(comparison.firstAt - comparison.firstAt % kPageSamples);
    }
    // The lambda refers to the columns and the descriptor of this function, which works because
    // Picture calls it before returning.
    status = Picture(shown, output, [&](int32_t position) {
      if (options.whole) {
        DrawSecondWhole(Shown(options.second), columns, static_cast<int8_t>(options.level));
      } else {
        DrawSecondFile(Shown(options.second), second, secondFd, position);
      }
    });
  }
  close(secondFd);
  // A result that could not be made or written outranks the outcome of the comparison.
  if (status != kPageExitOk) return status;
  return SameSound(first, second, comparison) ? kPageExitOk : kPageExitDifferent;
}

}  // namespace

int RunPageCommand(int argc, char** argv) {
  Options parsed;
  const int status = ParseOptions(argc, argv, &parsed);
  if (status != kGoOn) {
    // The program ends without flushing: the help goes out here.
    std::fflush(stdout);
    return status;
  }
  const Options& options = parsed;
  // Standard output carries the result; the report's failures, and a failed
  // read's run-time error line, go to standard error.
  SendConsoleToStandardError();
  ResultOutput output;
  // The input paths go to Open along with the output's, so that an output that is also an input
  // can be refused before anything is written.
  std::vector<std::string> inputs = {options.file};
  if (options.compare) inputs.push_back(options.second);
  // Opening comes before the check, so an unusable output ends the command before the file is
  // examined.
  if (!output.Open(options.output, inputs)) return Fail(kPageExitCannotWrite, output.error());
  ErrorCount = 0;
  if (!CheckWavFile(options.file, ReportLines::kFailuresOnly)) {
    return FailedCheck(options, options.file);
  }
  // Comparing is tested first because Compare handles -S itself. For a single file, the numbers
  // and the summary win over the picture options: -S together with -t prints the summary and draws
  // nothing.
  if (options.compare) return Compare(options, output);
  if (options.numbersFrom || options.summary) return PrintNumbers(options, output);
  return Picture(options, output);
}
