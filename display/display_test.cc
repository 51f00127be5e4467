#include "display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "os/console.h"
#include "tests/piped_stdin.h"

namespace {

using namespace std::literals;

std::vector<int> ReadKeys(size_t count) {
  std::vector<int> codes;
  for (size_t i = 0; i < count; ++i) codes.push_back(ReadKey());
  return codes;
}

// With no display open, ReadKey reads the terminal.
using ReadKeyFromTerminal = PipedStdin;

TEST_F(ReadKeyFromTerminal, ReadsKeysInOrderAndTheEndAsEsc) {
  // One chunk with several keys, a reply among them and a lone Esc at its end.
  Send("\033[Aab\r\033[?62c\033[6~\033\303\251\033"sv);
  CloseWriter();
  EXPECT_EQ(ReadKeys(12), (std::vector<int>{0, kUpScan, 'a', 'b', kEnterKey, 0, kPgDnScan, kEscKey,
                                            0xe9, kEscKey, kEscKey, kEscKey}));
}

TEST_F(ReadKeyFromTerminal, CtrlCWritesTheMarkAndEndsWith255) {
  std::string console;
  CaptureConsoleForTest(&console);
  Send("\003"sv);
  try {
    ReadKey();
    ADD_FAILURE() << "Ctrl-C did not end the program";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 255);
  }
  CaptureConsoleForTest(nullptr);
  EXPECT_EQ(console.substr(0, 2), "^C");
}

}  // namespace
