// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_command.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "os/console.h"
#include "os/pc_keys.h"
#include "screen/framebuffer.h"
#include "screen/shown_text.h"
#include "tools/page_numbers.h"
#include "tools/page_picture.h"
#include "tools/page_whole.h"
#include "viewer/viewer_nav.h"
#include "wav/wav_inspect.h"

namespace {

constexpr const char* kName = "tonplot-page";
constexpr int8_t kStartLevel = 90;
constexpr long kLowestLevel = 20;
constexpr long kHighestLevel = 125;
constexpr long kLargestSize = 4096;
constexpr long kNumbersByDefault = 16;
// The samples' colour in the viewer.
constexpr uint8_t kWholeColour = 2;

constexpr const char kHelp[] =
    "Usage: tonplot-page [OPTION]... FILE\n"
    "Draws the page of an 8-bit mono WAV file that tonplot's viewer shows, or the\n"
    "whole file, as a PNG image, or prints the file's samples as numbers.\n"
    "\n"
    "  -p, --position=N       the page from sample N of the data (default 0);\n"
    "                         'end' for the last page, as the End key gives it\n"
    "  -w, --whole            the whole data in the viewer's frame: the smallest and\n"
    "                         largest sample under each column, the pages marked\n"
    "                         by the positions -p takes\n"
    "  -l, --level=N          the sampling level, 20 to 125 (default 90)\n"
    "  -o, --output=PATH      write the PNG (or the numbers) to PATH, replacing it\n"
    "                         only once it is written whole (default: standard\n"
    "                         output; where that is a terminal, the page is shown\n"
    "                         in it)\n"
    "  -s, --size=N           the PNG scaled to N pixels wide, 3/4 of that high\n"
    "  -t, --thumbnail=N      the whole data as a thumbnail N pixels wide, 3/4 of\n"
    "                         that high: the waveform alone, filling it\n"
    "  -n, --numbers=FROM[,COUNT]\n"
    "                         print COUNT samples (default 16) from sample FROM:\n"
    "                         position, file offset, hex, unsigned, signed\n"
    "  -S, --summary          print a summary of the data\n"
    "  -h, --help             print this help and end\n"
    "  -V, --version          print the version and end\n"
    "\n"
    "A file that fails a check gets one line on standard error for each, as\n"
    "tonplot's report prints them, and status 1; a wrong command line status 64,\n"
    "a result that cannot be written 73, a failed read the run-time error line and\n"
    "its number.\n";

struct Options {
  std::optional<std::string> position;
  long level = kStartLevel;
  std::optional<std::string> output;
  bool whole = false;
  long size = 0;
  long thumbnail = 0;
  std::optional<long> numbersFrom;
  long numbersCount = kNumbersByDefault;
  bool summary = false;
  std::string file;
};

// Outside text (a path, an argument) as it may be shown on a terminal.
std::string Shown(const std::string& text) {
  return ShownText(text, ShownAs::kUtf8);
}

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
  if (status == kPageExitUsage) std::fprintf(stderr, "Try '%s --help'.\n", kName);
  return status;
}

// A whole decimal number within the limits, and nothing else.
std::optional<long> Number(const char* text, long lowest, long highest) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < lowest || value > highest) return {};
  return value;
}

// What ParseOptions returns when the command goes on.
constexpr int kGoOn = -1;

// Fills the options from the command line; kGoOn, or the status to end with.
int ParseOptions(int argc, char** argv, Options* options) {
  static const option kLong[] = {
      {"position", required_argument, nullptr, 'p'},
      {"whole", no_argument, nullptr, 'w'},
      {"level", required_argument, nullptr, 'l'},
      {"output", required_argument, nullptr, 'o'},
      {"size", required_argument, nullptr, 's'},
      {"thumbnail", required_argument, nullptr, 't'},
      {"numbers", required_argument, nullptr, 'n'},
      {"summary", no_argument, nullptr, 'S'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  optind = 0;  // getopt starts afresh, also on a second run in one process
  opterr = 0;  // its messages are ours
  for (int c; (c = getopt_long(argc, argv, "p:wl:o:s:t:n:ShV", kLong, nullptr)) != -1;) {
    std::optional<long> value;
    switch (c) {
      case 'p':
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
      case 'h':
        std::fputs(kHelp, stdout);
        return kPageExitOk;
      case 'V':
        std::printf("%s (tonplot) %s\n", kName, TONPLOT_VERSION);
        return kPageExitOk;
      default:
        return Fail(kPageExitUsage, "unknown option or missing value: " + Shown(argv[optind - 1]));
    }
  }
  if (options->position && (options->whole || options->thumbnail > 0)) {
    return Fail(kPageExitUsage, "-p draws a page; -w and -t the whole file");
  }
  if (options->whole && options->thumbnail > 0) {
    return Fail(kPageExitUsage, "-w draws the whole file in the viewer's frame, -t alone");
  }
  if (argc - optind != 1) return Fail(kPageExitUsage, "one FILE is needed");
  options->file = argv[optind];
  return kGoOn;
}

// Writes the bytes to standard output, or to a file beside the path first,
// renamed to it only once it is whole: a reader never sees half a picture,
// and a failure leaves nothing behind.
int WriteResult(const std::optional<std::string>& path, const std::string& bytes) {
  if (!path || *path == "-") {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
      return Fail(kPageExitCannotWrite, std::string("cannot write: ") + std::strerror(errno));
    }
    return kPageExitOk;
  }
  std::string temporary = *path + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return Fail(kPageExitCannotWrite,
                "cannot write beside " + Shown(*path) + ": " + std::strerror(errno));
  }
  // As an ordinary new file would be: what the umask allows, not mkstemp's 0600.
  const mode_t mask = umask(0);
  umask(mask);
  bool written = fchmod(fd, 0666 & ~mask) == 0;
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  const int error = errno;
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path->c_str()) != 0) {
    const int cause = written ? errno : error;
    unlink(temporary.c_str());
    return Fail(kPageExitCannotWrite, "cannot write " + Shown(*path) + ": " + std::strerror(cause));
  }
  return kPageExitOk;
}

int PrintNumbers(const Options& options) {
  std::string text;
  if (options.numbersFrom) text += SampleLines(*options.numbersFrom, options.numbersCount);
  if (options.summary) text += InspectedSummary();
  return WriteResult(options.output, text);
}

// The height of a picture `width` pixels wide.
int HeightFor(long width) {
  return std::max(1, static_cast<int>((width * 3 + 2) / 4));
}

int Thumbnail(const Options& options) {
  if (!options.output && isatty(STDOUT_FILENO)) {
    return Fail(kPageExitUsage, "a thumbnail goes to a file (-o) or a pipe, not to a terminal");
  }
  const std::vector<ColumnExtremes> columns =
      InspectedColumnExtremes(static_cast<int>(options.thumbnail));
  return WriteResult(options.output, ThumbnailPng(columns, HeightFor(options.thumbnail)));
}

// Draws the page the options ask for; kGoOn, or the status to end with.
int DrawPageAsked(const Options& options) {
  int32_t position = 0;
  const std::string asked = options.position.value_or("0");
  if (asked == "end") {
    position = StepViewer({0, kStartLevel}, gDataRegion.dataLength, kEndScan, true).pagePosition;
  } else {
    const std::optional<long> value = Number(asked.c_str(), 0, INT32_MAX);
    // The viewer never pages to the data's end or past it.
    if (!value || (*value != 0 && *value >= gDataRegion.dataLength)) {
      return Fail(kPageExitUsage, "the position is 0 to " +
                                      std::to_string(std::max(gDataRegion.dataLength - 1, 0)) +
                                      " or 'end' in this file");
    }
    position = static_cast<int32_t>(*value);
  }
  if (!DrawViewerFrame(position, static_cast<int8_t>(options.level))) {
    return Fail(kPageExitCannotWrite, "no memory for the picture");
  }
  return kGoOn;
}

int DrawWholeAsked(const Options& options) {
  const auto level = static_cast<int8_t>(options.level);
  if (!DrawWholeFrame(level)) return Fail(kPageExitCannotWrite, "no memory for the picture");
  DrawColumnExtremes(InspectedColumnExtremes(kScreenWidth), kWholeColour, level);
  return kGoOn;
}

int Picture(const Options& options) {
  if (options.thumbnail > 0) return Thumbnail(options);
  const int drawn = options.whole ? DrawWholeAsked(options) : DrawPageAsked(options);
  if (drawn != kGoOn) return drawn;
  if (!options.output && isatty(STDOUT_FILENO)) {
    ShowScreenInTerminal();
    return kPageExitOk;
  }
  const int width = options.size > 0 ? static_cast<int>(options.size) : kScreenWidth;
  const int height = options.size > 0 ? HeightFor(options.size) : kScreenHeight;
  return WriteResult(options.output, ScreenPng(width, height));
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
  ErrorCount = 0;
  if (!CheckWavFile(options.file, ReportLines::kFailuresOnly)) return kPageExitFailedCheck;
  if (options.numbersFrom || options.summary) return PrintNumbers(options);
  return Picture(options);
}
