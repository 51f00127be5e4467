// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/key_decode.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// No key or report a terminal sends comes near this length; past it an
// unfinished sequence is dropped so that it can never hold up the keys behind
// it. Strings (OSC, DCS, APC replies) carry free text and get more room, up to
// kMaxPendingKeyBytes.
constexpr size_t kMaxSequenceLength = 64;

struct FinalKey {
  uint8_t finalByte;
  KeyInput key;
};

// Keys whose sequence is ESC [ or ESC O and one final byte; parameters before
// the final byte (xterm's modifiers, ESC[1;5C) do not change the key.
constexpr FinalKey kCursorFinals[] = {
    {'A', ExtendedKey(kUpScan)},
    {'B', ExtendedKey(kDownScan)},
    {'C', ExtendedKey(kRightScan)},
    {'D', ExtendedKey(kLeftScan)},
    {'H', ExtendedKey(kHomeScan)},
    {'F', ExtendedKey(kEndScan)},
    {'P', ExtendedKey(FunctionKeyScan(1))},
    {'Q', ExtendedKey(FunctionKeyScan(2))},
    {'S', ExtendedKey(FunctionKeyScan(4))},
    {'Z', ExtendedKey(kShiftTabScan)},
};

// Keys only ESC O sends: F3 (as ESC[R it is a cursor position report) and the
// keypad in application mode.
constexpr FinalKey kSs3Finals[] = {
    {'R', ExtendedKey(FunctionKeyScan(3))},
    {'k', CodeKey(kPlusKey)},
    {'m', CodeKey(kMinusKey)},
    {'M', CodeKey(kEnterKey)},
    {'j', CodeKey('*')},
    {'o', CodeKey('/')},
    {'n', CodeKey('.')},
    {'l', CodeKey(',')},
    {'X', CodeKey('=')},
    {'p', CodeKey('0')},
    {'q', CodeKey('1')},
    {'r', CodeKey('2')},
    {'s', CodeKey('3')},
    {'t', CodeKey('4')},
    {'u', CodeKey('5')},
    {'v', CodeKey('6')},
    {'w', CodeKey('7')},
    {'x', CodeKey('8')},
    {'y', CodeKey('9')},
};

struct NumberedKey {
  int number;
  uint8_t scanCode;
};

// ESC [ number ~ keys (xterm, tmux, rxvt and the Linux console).
constexpr NumberedKey kTildeKeys[] = {
    {1, kHomeScan},
    {2, kInsScan},
    {3, kDelScan},
    {4, kEndScan},
    {5, kPgUpScan},
    {6, kPgDnScan},
    {7, kHomeScan},
    {8, kEndScan},
    {11, FunctionKeyScan(1)},
    {12, FunctionKeyScan(2)},
    {13, FunctionKeyScan(3)},
    {14, FunctionKeyScan(4)},
    {15, FunctionKeyScan(5)},
    {17, FunctionKeyScan(6)},
    {18, FunctionKeyScan(7)},
    {19, FunctionKeyScan(8)},
    {20, FunctionKeyScan(9)},
    {21, FunctionKeyScan(10)},
    {23, FunctionKeyScan(11)},
    {24, FunctionKeyScan(12)},
};

// The PC's scan codes of the letter keys, in keyboard rows.
constexpr char kLetterRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr uint8_t kLetterRowScanCodes[] = {kAltQScan, kAltAScan, kAltZScan};

constexpr DecodedKey Key(KeyInput key, size_t length) {
  return {DecodedKey::kKey, key, {}, length};
}
constexpr DecodedKey Ignored(size_t length) {
  return {DecodedKey::kIgnored, CodeKey(0), {}, length};
}
constexpr DecodedKey NeedMore() {
  return {DecodedKey::kNeedMore, CodeKey(0), {}, 0};
}
constexpr DecodedKey Answer(const TerminalAnswer& answer, size_t length) {
  return {DecodedKey::kAnswer, CodeKey(0), answer, length};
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
  if (uint8_t scanCode = AltScanCode(byte)) return Key(ExtendedKey(scanCode), 2);
  return Key(CodeKey(kEscKey), 1);
}

// First decimal parameter of a CSI sequence; 0 when it has none.
int FirstParameter(const uint8_t* bytes, size_t end) {
  int number = 0;
  for (size_t i = 2; i < end && bytes[i] >= '0' && bytes[i] <= '9' && number < 1000; ++i) {
    number = number * 10 + (bytes[i] - '0');
  }
  return number;
}

bool StartsWithIntroducer(const AnswerForm& form, const uint8_t* bytes, size_t length) {
  const size_t introducerLength = strlen(form.introducer);
  return length >= introducerLength && memcmp(bytes, form.introducer, introducerLength) == 0;
}

// The answer whose form's introducer starts the sequence and whose final
// byte is at end; nullptr when it is no answer.
const AnswerForm* FindAnswerForm(const uint8_t* bytes, size_t end) {
  for (const AnswerForm& form : kAnswerForms) {
    if (StartsWithIntroducer(form, bytes, end) &&
        bytes[end] == static_cast<uint8_t>(form.finalByte)) {
      return &form;
    }
  }
  return nullptr;
}

// The numbers between the form's introducer and the final byte at end,
// separated by ';', as the answer of the form's kind; a sequence with
// anything else there, or not the numbers the kind has, is none.
DecodedKey DecodeAnswer(const AnswerForm& form, const uint8_t* bytes, size_t end) {
  constexpr int kMaxNumbers = 4;  // the sixel limit's; attributes only look for 4
  int numbers[kMaxNumbers] = {};
  int count = 0;
  bool listsFour = false;
  int value = 0;
  for (size_t i = strlen(form.introducer); i <= end; ++i) {
    const uint8_t byte = bytes[i];
    if (byte >= '0' && byte <= '9') {
      value = std::min(value * 10 + (byte - '0'), 100000);
      continue;
    }
    if (byte != ';' && i != end) return Ignored(end + 1);
    listsFour |= value == 4;
    if (count < kMaxNumbers) numbers[count] = value;
    ++count;
    value = 0;
  }
  switch (form.kind) {
    case TerminalAnswer::kAttributes:  // attribute 4 is sixel
      return Answer({TerminalAnswer::kAttributes, listsFour, 0, 0}, end + 1);
    case TerminalAnswer::kSixelLimit:  // item 2, the sixel geometry; status 0, success
      if (count == 4 && numbers[0] == 2 && numbers[1] == 0) {
        return Answer({TerminalAnswer::kSixelLimit, false, numbers[2], numbers[3]}, end + 1);
      }
      break;
  }
  return Ignored(end + 1);
}

// A mouse report: the button code with its modifier bits, the cell (from
// 0), pressed or released. A wheel notch is the key it stands for (it has no
// release); anything else reports where the pointer is.
DecodedKey MouseReport(int button, int col, int row, bool pressed, size_t length) {
  constexpr int kCtrl = 16;
  constexpr int kModifiers = 4 | 8 | kCtrl;  // Shift, Alt, Ctrl
  constexpr int kWheelUp = 64;               // then down, left, right
  const int base = button & ~kModifiers;
  if (base >= kWheelUp && base <= kWheelUp + 3) {
    if (!pressed) return Ignored(length);
    const bool forward = base == kWheelUp + 1 || base == kWheelUp + 3;
    return Key(WheelNotchKey(forward, (button & kCtrl) != 0), length);
  }
  if (col < 0 || row < 0) return Ignored(length);
  return {DecodedKey::kPointer, CodeKey(0), {}, length, {col, row}};
}

// ESC [ < button ; column ; row, then M (pressed, or moved) or m (released),
// the final byte at end: the SGR form, with no limit on the cells.
DecodedKey DecodeSgrMouse(const uint8_t* bytes, size_t end) {
  int numbers[3] = {};
  int count = 0;
  for (size_t i = 3; i < end; ++i) {
    if (bytes[i] == ';') {
      if (++count == 3) return Ignored(end + 1);
    } else if (bytes[i] >= '0' && bytes[i] <= '9') {
      numbers[count] = std::min(numbers[count] * 10 + (bytes[i] - '0'), 100000);
    } else {
      return Ignored(end + 1);
    }
  }
  if (count != 2) return Ignored(end + 1);
  return MouseReport(numbers[0], numbers[1] - 1, numbers[2] - 1, bytes[end] == 'M', end + 1);
}

DecodedKey DecodeCsi(const uint8_t* bytes, size_t length) {
  if (length < 3) return NeedMore();
  if (bytes[2] == '[') {  // the Linux console's F1-F5
    if (length < 4) return NeedMore();
    if (bytes[3] >= 'A' && bytes[3] <= 'E')
      return Key(ExtendedKey(FunctionKeyScan(1 + bytes[3] - 'A')), 4);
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
  if (i == 2 && finalByte == 'M') {
    // The old form of a mouse report, from a terminal without the SGR form:
    // three bytes follow, each its number plus 32, the cell counted from 1.
    if (length < 6) return NeedMore();
    // A release there names no button (3); a wheel notch has none.
    constexpr int kReleased = 3;
    constexpr int kWheel = 64;
    const int button = bytes[3] - 32;
    const bool pressed = (button & kWheel) != 0 || (button & 3) != kReleased;
    return MouseReport(button, bytes[4] - 33, bytes[5] - 33, pressed, 6);
  }
  if (bytes[2] == '<' && (finalByte == 'M' || finalByte == 'm')) {
    return DecodeSgrMouse(bytes, i);
  }
  if (const AnswerForm* form = FindAnswerForm(bytes, i)) return DecodeAnswer(*form, bytes, i);
  if (reply) return Ignored(i + 1);
  if (finalByte == '~') {
    if (i + 1 == strlen(kPasteStartMarker) && memcmp(bytes, kPasteStartMarker, i + 1) == 0) {
      return {DecodedKey::kPasteStart, CodeKey(0), {}, i + 1};
    }
    int number = FirstParameter(bytes, i);
    for (const NumberedKey& tilde : kTildeKeys) {
      if (tilde.number == number) return Key(ExtendedKey(tilde.scanCode), i + 1);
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
  for (; i < length && i < kMaxPendingKeyBytes; ++i) {
    if (bytes[i] == 0x07) return Ignored(i + 1);
    if (bytes[i] != kEscKey) continue;
    if (i + 1 == length && !complete) return NeedMore();
    if (i + 1 < length && bytes[i + 1] == '\\') return Ignored(i + 2);
    return i == 2 ? EscapeThen(bytes[1]) : Ignored(i);
  }
  return i == kMaxPendingKeyBytes ? Ignored(i) : NeedMore();
}

DecodedKey DecodeEscape(const uint8_t* bytes, size_t length, bool complete) {
  if (length == 1) return complete ? Key(CodeKey(kEscKey), 1) : NeedMore();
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
    if (i == length) return complete ? Key(CodeKey(lead), 1) : NeedMore();
    if ((bytes[i] & 0xc0) != 0x80) return Key(CodeKey(lead), 1);
    codePoint = codePoint << 6 | (bytes[i] & 0x3f);
  }
  if (size == 1 || codePoint < kSmallest[size] || codePoint > 0x10ffff) {
    return Key(CodeKey(lead), 1);
  }
  return Key(CodeKey(CharacterCode(codePoint)), size);
}

KeyInput PlainByte(uint8_t byte) {
  switch (byte) {
    case 0x00:  // Ctrl-@: the PC gives it as an extended key
      return ExtendedKey(kCtrlAtScan);
    case 0x03:
      return {KeyInput::kBreak, 3};
    case '\r':
    case '\n':
      return CodeKey(kEnterKey);
    case 0x7f:
      return CodeKey(kBackspaceKey);
    default:
      return CodeKey(byte);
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
  if (character >= '1' && character <= '9')
    return static_cast<uint8_t>(kAlt1Scan + character - '1');
  if (character == '0') return kAlt0Scan;
  if (character == '-') return kAltMinusScan;
  if (character == '=') return kAltEqualsScan;
  return 0;
}

uint8_t CharacterCode(uint32_t codePoint) {
  return codePoint <= 0xff ? static_cast<uint8_t>(codePoint) : '?';
}

bool StartsAnAnswer(const uint8_t* bytes, size_t length) {
  return std::any_of(std::begin(kAnswerForms), std::end(kAnswerForms), [&](const AnswerForm& form) {
    return StartsWithIntroducer(form, bytes, length);
  });
}

DecodedKey DecodeKeyBytes(const uint8_t* bytes, size_t length, bool complete) {
  if (length == 0) return NeedMore();
  if (bytes[0] == kEscKey) return DecodeEscape(bytes, length, complete);
  if (bytes[0] >= 0x80) return DecodeUtf8(bytes, length, complete);
  return Key(PlainByte(bytes[0]), 1);
}
