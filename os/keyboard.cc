#include "os/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "os/console.h"

namespace {

// A terminal sends a whole key sequence in one write, so a lone Esc is only
// told from the start of a sequence by the silence after it. Long enough for a
// slow remote link, short enough that Esc still feels immediate.
constexpr int kEscapeTimeoutMs = 80;

// No key or report a terminal sends comes near these lengths; past them an
// unfinished sequence is dropped so that it can never hold up the keys behind
// it. Strings (OSC, DCS, APC replies) carry free text and get more room.
constexpr size_t kMaxSequenceLength = 64;
constexpr size_t kMaxStringLength = 512;

// Bytes read but not yet decoded: one read can bring several keys (auto-repeat,
// pasted text), and a terminal display pushes back what it read past a reply.
constexpr size_t kInputCapacity = 1024;
// The decoder asks for more bytes only while the unfinished sequence is
// shorter than its limit, so a read always finds room in the buffer.
static_assert(kInputCapacity > kMaxStringLength);
uint8_t gInput[kInputCapacity];
size_t gInputLength = 0;

// The terminal the program runs in: standard input, or else the terminal its
// output goes to, whose own "^C" echo must be off just the same.
int gTerminalFd = -1;
// The terminal's modes as found at start-up (put back on every way out), the
// same without the tty's own echo (between key reads), and raw mode (only when
// the keys come from that terminal).
termios gSavedModes;
termios gCookedModes;
termios gRawModes;
bool gTerminalTaken = false;
bool gKeysFromTerminal = false;
bool gHoldRawMode = false;
// The signal mask to wait for input with: SIGINT is blocked from the check for
// a pending Ctrl-C until the wait, which unblocks it in the same step, so a
// Ctrl-C arriving in between cannot be slept through.
sigset_t gWaitMask;

struct FinalKey {
  uint8_t finalByte;
  KeyInput key;
};

constexpr KeyInput Extended(uint8_t scanCode) {
  return {KeyInput::kExtended, scanCode};
}
constexpr KeyInput Code(uint8_t code) {
  return {KeyInput::kCode, code};
}

// Keys whose sequence is ESC [ or ESC O and one final byte; parameters before
// the final byte (xterm's modifiers, ESC[1;5C) do not change the key.
constexpr FinalKey kCursorFinals[] = {
    {'A', Extended(72)}, {'B', Extended(80)}, {'C', Extended(77)}, {'D', Extended(75)},
    {'H', Extended(71)}, {'F', Extended(79)}, {'P', Extended(59)}, {'Q', Extended(60)},
    {'S', Extended(62)}, {'Z', Extended(15)},  // Shift+Tab
};

// Keys only ESC O sends: F3 (as ESC[R it is a cursor position report) and the
// keypad in application mode.
constexpr FinalKey kSs3Finals[] = {
    {'R', Extended(61)}, {'k', Code('+')}, {'m', Code('-')}, {'M', Code(kEnterKey)},
    {'j', Code('*')},    {'o', Code('/')}, {'n', Code('.')}, {'l', Code(',')},
    {'X', Code('=')},    {'p', Code('0')}, {'q', Code('1')}, {'r', Code('2')},
    {'s', Code('3')},    {'t', Code('4')}, {'u', Code('5')}, {'v', Code('6')},
    {'w', Code('7')},    {'x', Code('8')}, {'y', Code('9')},
};

struct NumberedKey {
  int number;
  uint8_t scanCode;
};

// ESC [ number ~ keys (xterm, tmux, rxvt and the Linux console).
constexpr NumberedKey kTildeKeys[] = {
    {1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},   {6, 81},   {7, 71},
    {8, 79},  {11, 59}, {12, 60}, {13, 61}, {14, 62},  {15, 63},  {17, 64},
    {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, 133}, {24, 134},
};

// The PC's scan codes of the letter keys, in keyboard rows.
constexpr char kLetterRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr uint8_t kLetterRowScanCodes[] = {16, 30, 44};

constexpr DecodedKey Key(KeyInput key, size_t length) {
  return {DecodedKey::kKey, key, length};
}
constexpr DecodedKey Ignored(size_t length) {
  return {DecodedKey::kIgnored, Code(0), length};
}
constexpr DecodedKey NeedMore() {
  return {DecodedKey::kNeedMore, Code(0), 0};
}

bool IsFinalByte(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7e;
}
bool IsParameterByte(uint8_t byte) {
  return byte >= 0x30 && byte <= 0x3f;
}
bool IsIntermediateByte(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2f;
}

const KeyInput* FindFinal(const FinalKey* table, size_t count, uint8_t finalByte) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].finalByte == finalByte) return &table[i].key;
  }
  return nullptr;
}

DecodedKey KeyOrIgnored(const KeyInput* key, size_t length) {
  return key ? Key(*key, length) : Ignored(length);
}

// ESC and one byte that starts no sequence: the terminal's way of sending Alt
// with a key. Alt with a letter, digit, "-" or "=" has a PC code; any other
// byte is a lone Esc followed by that byte as a key of its own.
DecodedKey EscapeThen(uint8_t byte) {
  if (uint8_t scanCode = AltScanCode(byte)) return Key(Extended(scanCode), 2);
  return Key(Code(kEscKey), 1);
}

// First decimal parameter of a CSI sequence; 0 when it has none.
int FirstParameter(const uint8_t* bytes, size_t end) {
  int number = 0;
  for (size_t i = 2; i < end && bytes[i] >= '0' && bytes[i] <= '9' && number < 1000; ++i) {
    number = number * 10 + (bytes[i] - '0');
  }
  return number;
}

DecodedKey DecodeCsi(const uint8_t* bytes, size_t length) {
  if (length < 3) return NeedMore();
  if (bytes[2] == '[') {  // the Linux console's F1-F5
    if (length < 4) return NeedMore();
    if (bytes[3] >= 'A' && bytes[3] <= 'E') return Key(Extended(59 + bytes[3] - 'A'), 4);
    return Ignored(IsFinalByte(bytes[3]) ? 4 : 3);
  }
  bool reply = false;  // a private prefix or an intermediate marks no key
  size_t i = 2;
  for (; i < length && i < kMaxSequenceLength && !IsFinalByte(bytes[i]); ++i) {
    if (IsParameterByte(bytes[i])) {
      reply |= i == 2 && bytes[i] >= '<';
    } else if (IsIntermediateByte(bytes[i])) {
      reply = true;
    } else {
      return i == 2 ? EscapeThen('[') : Ignored(i);
    }
  }
  if (i == kMaxSequenceLength) return Ignored(i);
  if (i == length) return NeedMore();
  uint8_t finalByte = bytes[i];
  if (i == 2 && finalByte == 'M') {  // a mouse report: three more bytes follow
    return length < 6 ? NeedMore() : Ignored(6);
  }
  if (reply) return Ignored(i + 1);
  if (finalByte == '~') {
    int number = FirstParameter(bytes, i);
    for (const NumberedKey& tilde : kTildeKeys) {
      if (tilde.number == number) return Key(Extended(tilde.scanCode), i + 1);
    }
    return Ignored(i + 1);
  }
  return KeyOrIgnored(FindFinal(kCursorFinals, std::size(kCursorFinals), finalByte), i + 1);
}

DecodedKey DecodeSs3(const uint8_t* bytes, size_t length) {
  size_t i = 2;
  for (; i < length && i < kMaxSequenceLength && IsParameterByte(bytes[i]); ++i) {
  }
  if (i == kMaxSequenceLength) return Ignored(i);
  if (i == length) return NeedMore();
  if (!IsFinalByte(bytes[i])) return i == 2 ? EscapeThen('O') : Ignored(i);
  const KeyInput* key = FindFinal(kCursorFinals, std::size(kCursorFinals), bytes[i]);
  if (!key) key = FindFinal(kSs3Finals, std::size(kSs3Finals), bytes[i]);
  return KeyOrIgnored(key, i + 1);
}

// OSC, DCS and APC: free text up to BEL or ESC \. An ESC that starts anything
// else ends the string early, as terminals do, and is read again as a key.
DecodedKey DecodeString(const uint8_t* bytes, size_t length, bool complete) {
  size_t i = 2;
  for (; i < length && i < kMaxStringLength; ++i) {
    if (bytes[i] == 0x07) return Ignored(i + 1);
    if (bytes[i] != kEscKey) continue;
    if (i + 1 == length && !complete) return NeedMore();
    if (i + 1 < length && bytes[i + 1] == '\\') return Ignored(i + 2);
    return i == 2 ? EscapeThen(bytes[1]) : Ignored(i);
  }
  return i == kMaxStringLength ? Ignored(i) : NeedMore();
}

DecodedKey DecodeEscape(const uint8_t* bytes, size_t length, bool complete) {
  if (length == 1) return complete ? Key(Code(kEscKey), 1) : NeedMore();
  DecodedKey decoded;
  switch (bytes[1]) {
    case '[':
      decoded = DecodeCsi(bytes, length);
      break;
    case 'O':
      decoded = DecodeSs3(bytes, length);
      break;
    case ']':
    case 'P':
    case '_':
      decoded = DecodeString(bytes, length, complete);
      break;
    default:
      return EscapeThen(bytes[1]);
  }
  if (decoded.kind != DecodedKey::kNeedMore || !complete) return decoded;
  // Nothing came after the introducer: the user typed Alt with that key.
  return length == 2 ? EscapeThen(bytes[1]) : Ignored(length);
}

// Bytes in the UTF-8 character that starts with lead; 1 when lead starts none.
size_t Utf8Size(uint8_t lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 1;
}

// A UTF-8 character reads as its code point where that fits a byte (Latin-1,
// and xterm's default Alt+key); a byte that starts no valid character reads as
// itself.
DecodedKey DecodeUtf8(const uint8_t* bytes, size_t length, bool complete) {
  uint8_t lead = bytes[0];
  size_t size = Utf8Size(lead);
  constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  uint32_t codePoint = lead & (0x7f >> size);
  for (size_t i = 1; i < size; ++i) {
    if (i == length) return complete ? Key(Code(lead), 1) : NeedMore();
    if ((bytes[i] & 0xc0) != 0x80) return Key(Code(lead), 1);
    codePoint = codePoint << 6 | (bytes[i] & 0x3f);
  }
  if (size == 1 || codePoint < kSmallest[size] || codePoint > 0x10ffff) {
    return Key(Code(lead), 1);
  }
  return Key(Code(codePoint <= 0xff ? codePoint : '?'), size);
}

KeyInput PlainByte(uint8_t byte) {
  switch (byte) {
    case 0x00:  // Ctrl-@: the PC gives it as an extended key
      return Extended(3);
    case 0x03:
      return {KeyInput::kBreak, 3};
    case '\r':
    case '\n':
      return Code(kEnterKey);
    case 0x7f:
      return Code(8);
    default:
      return Code(byte);
  }
}

void RestoreSavedModes() {
  tcsetattr(gTerminalFd, TCSANOW, &gSavedModes);
}

void SetTerminalModes(const termios& modes) {
  if (gTerminalTaken) tcsetattr(gTerminalFd, TCSANOW, &modes);
}

void SetKeyModes(bool raw) {
  if (gKeysFromTerminal) SetTerminalModes(raw ? gRawModes : gCookedModes);
}

enum class InputWait { kBytes, kTimeout, kInterrupted, kEnd };

// Waits up to timeout_ms for input and appends what one read brings.
InputWait ReadMoreInput(int timeoutMs) {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  timespec timeout = {timeoutMs / 1000, timeoutMs % 1000 * 1000000L};
  int ready = ppoll(&input, 1, timeoutMs < 0 ? nullptr : &timeout, &gWaitMask);
  if (ready < 0) return errno == EINTR ? InputWait::kInterrupted : InputWait::kEnd;
  if (ready == 0) return InputWait::kTimeout;
  ssize_t count = read(STDIN_FILENO, gInput + gInputLength, kInputCapacity - gInputLength);
  if (count < 0) return errno == EINTR ? InputWait::kInterrupted : InputWait::kEnd;
  if (count == 0) return InputWait::kEnd;
  gInputLength += count;
  return InputWait::kBytes;
}

void DropInput(size_t count) {
  memmove(gInput, gInput + count, gInputLength - count);
  gInputLength -= count;
}

bool TakeKey(int timeoutMs, KeyInput* key) {
  for (;;) {
    if (gInputLength == 0) {
      InputWait wait = ReadMoreInput(timeoutMs);
      if (wait == InputWait::kEnd) {
        *key = Code(kEscKey);
        return true;
      }
      if (wait != InputWait::kBytes) return false;
    }
    DecodedKey decoded = DecodeKeyBytes(gInput, gInputLength, false);
    if (decoded.kind == DecodedKey::kNeedMore) {
      InputWait wait = ReadMoreInput(kEscapeTimeoutMs);
      if (wait == InputWait::kInterrupted) return false;
      if (wait == InputWait::kBytes) continue;
      decoded = DecodeKeyBytes(gInput, gInputLength, true);
    }
    DropInput(decoded.length);
    if (decoded.kind == DecodedKey::kKey) {
      *key = decoded.key;
      return true;
    }
  }
}

}  // namespace

uint8_t AltScanCode(uint8_t character) {
  uint8_t lower = character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character;
  for (size_t row = 0; row < std::size(kLetterRows); ++row) {
    if (const char* at = lower ? strchr(kLetterRows[row], lower) : nullptr) {
      return static_cast<uint8_t>(kLetterRowScanCodes[row] + (at - kLetterRows[row]));
    }
  }
  if (character >= '1' && character <= '9') return static_cast<uint8_t>(120 + character - '1');
  if (character == '0') return 129;
  if (character == '-') return 130;
  if (character == '=') return 131;
  return 0;
}

void TakeTerminal() {
  if (gTerminalTaken) return;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isatty(fd) && tcgetattr(fd, &gSavedModes) == 0) {
      gTerminalFd = fd;
      break;
    }
  }
  if (gTerminalFd < 0) return;
  gTerminalTaken = true;
  gKeysFromTerminal = gTerminalFd == STDIN_FILENO;
  AddTerminalRestorer(RestoreSavedModes);
  gCookedModes = gSavedModes;
  // No echo for the whole run: the program prints "^C" itself, and keys typed
  // ahead of a key read are read without echo all the same.
  gCookedModes.c_lflag &= ~(ECHO | ECHOCTL);
  gRawModes = gCookedModes;
  gRawModes.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  // Without ISIG, Ctrl-C arrives as byte 03 instead of a signal that would
  // also throw away the keys typed just before it.
  gRawModes.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  gRawModes.c_cc[VMIN] = 1;
  gRawModes.c_cc[VTIME] = 0;
  SetTerminalModes(gCookedModes);
}

KeyInput ReadTerminalKey() {
  KeyInput key;
  // An interrupted wait is a signal: a Ctrl-C in cooked mode ends the program
  // here, anything else just waits again.
  while (!WaitTerminalKey(-1, &key)) CheckBreak();
  return key;
}

bool WaitTerminalKey(int timeoutMs, KeyInput* key) {
  TakeTerminal();
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &interrupt, &previous);
  gWaitMask = previous;
  sigdelset(&gWaitMask, SIGINT);
  bool gotKey = false;
  if (!BreakPending()) {
    // Set every time rather than tracked: a restorer run in between may have
    // put the start-up modes back.
    SetKeyModes(true);
    gotKey = TakeKey(timeoutMs, key);
    if (!gHoldRawMode) SetKeyModes(false);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return gotKey;
}

void HoldRawMode(bool hold) {
  TakeTerminal();
  gHoldRawMode = hold;
  SetKeyModes(hold);
}

int TerminalInputFd() {
  return STDIN_FILENO;
}

void UnreadTerminalBytes(const uint8_t* bytes, size_t length) {
  // They were read from the terminal after the bytes already waiting here, so
  // they go behind them.
  size_t room = kInputCapacity - gInputLength;
  if (length > room) length = room;
  memcpy(gInput + gInputLength, bytes, length);
  gInputLength += length;
}

DecodedKey DecodeKeyBytes(const uint8_t* bytes, size_t length, bool complete) {
  if (length == 0) return NeedMore();
  if (bytes[0] == kEscKey) return DecodeEscape(bytes, length, complete);
  if (bytes[0] >= 0x80) return DecodeUtf8(bytes, length, complete);
  return Key(PlainByte(bytes[0]), 1);
}
