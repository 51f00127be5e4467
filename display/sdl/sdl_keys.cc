// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/sdl/sdl_keys.h"

#include <cmath>
#include <iterator>

#include "os/key_decode.h"

namespace {

struct KeyRow {
  SDL_Keycode sym;
  KeyInput key;
};

constexpr KeyInput kBreak = {KeyInput::kBreak, 0};

// Ctrl with these is Ctrl-Break, whatever else is held.
constexpr KeyRow kBreakKeys[] = {{SDLK_c, kBreak}, {SDLK_PAUSE, kBreak}, {SDLK_CANCEL, kBreak}};

// Extended keys, the same with any modifier. SDL's scancodes are USB numbers
// that collide with the PC's (its Right is the PC's End), so each key is
// named here.
constexpr KeyRow kExtendedKeys[] = {
    {SDLK_HOME, ExtendedKey(kHomeScan)},          {SDLK_UP, ExtendedKey(kUpScan)},
    {SDLK_PAGEUP, ExtendedKey(kPgUpScan)},        {SDLK_LEFT, ExtendedKey(kLeftScan)},
    {SDLK_RIGHT, ExtendedKey(kRightScan)},        {SDLK_END, ExtendedKey(kEndScan)},
    {SDLK_DOWN, ExtendedKey(kDownScan)},          {SDLK_PAGEDOWN, ExtendedKey(kPgDnScan)},
    {SDLK_INSERT, ExtendedKey(kInsScan)},         {SDLK_DELETE, ExtendedKey(kDelScan)},
    {SDLK_F1, ExtendedKey(FunctionKeyScan(1))},   {SDLK_F2, ExtendedKey(FunctionKeyScan(2))},
    {SDLK_F3, ExtendedKey(FunctionKeyScan(3))},   {SDLK_F4, ExtendedKey(FunctionKeyScan(4))},
    {SDLK_F5, ExtendedKey(FunctionKeyScan(5))},   {SDLK_F6, ExtendedKey(FunctionKeyScan(6))},
    {SDLK_F7, ExtendedKey(FunctionKeyScan(7))},   {SDLK_F8, ExtendedKey(FunctionKeyScan(8))},
    {SDLK_F9, ExtendedKey(FunctionKeyScan(9))},   {SDLK_F10, ExtendedKey(FunctionKeyScan(10))},
    {SDLK_F11, ExtendedKey(FunctionKeyScan(11))}, {SDLK_F12, ExtendedKey(FunctionKeyScan(12))},
};

// The keypad's cursor block while NumLock is off; with it on the keypad
// types digits, which come as text.
constexpr KeyRow kKeypadKeys[] = {
    {SDLK_KP_7, ExtendedKey(kHomeScan)},  {SDLK_KP_8, ExtendedKey(kUpScan)},
    {SDLK_KP_9, ExtendedKey(kPgUpScan)},  {SDLK_KP_4, ExtendedKey(kLeftScan)},
    {SDLK_KP_6, ExtendedKey(kRightScan)}, {SDLK_KP_1, ExtendedKey(kEndScan)},
    {SDLK_KP_2, ExtendedKey(kDownScan)},  {SDLK_KP_3, ExtendedKey(kPgDnScan)},
    {SDLK_KP_0, ExtendedKey(kInsScan)},   {SDLK_KP_PERIOD, ExtendedKey(kDelScan)},
};

// The keypad's operators type the same character in every layout and NumLock
// state, so it is taken from the press and their text dropped: SDL 3 sends no
// text while Alt or Ctrl is held, and xdotool holds Alt to type them where the
// keymap names Alt alone for their first level (xkeyboard-config 2.48).
constexpr KeyRow kKeypadCharacters[] = {
    {SDLK_KP_PLUS, CodeKey(kPlusKey)},
    {SDLK_KP_MINUS, CodeKey(kMinusKey)},
    {SDLK_KP_MULTIPLY, CodeKey('*')},
    {SDLK_KP_DIVIDE, CodeKey('/')},
};

// Ctrl with these, past the letters (Ctrl-A to Ctrl-Z give 1 to 26).
constexpr KeyRow kCtrlKeys[] = {
    {SDLK_SPACE, ExtendedKey(kCtrlAtScan)},
    {SDLK_2, ExtendedKey(kCtrlAtScan)},
    {SDLK_LEFTBRACKET, CodeKey(kEscKey)},  // the control code of Esc
};

// Keys that give a character code but no text.
constexpr KeyRow kPlainKeys[] = {
    {SDLK_RETURN, CodeKey(kEnterKey)}, {SDLK_KP_ENTER, CodeKey(kEnterKey)},
    {SDLK_ESCAPE, CodeKey(kEscKey)},   {SDLK_BACKSPACE, CodeKey(kBackspaceKey)},
    {SDLK_TAB, CodeKey(kTabKey)},
};

template <size_t kCount>
const KeyInput* Find(const KeyRow (&rows)[kCount], SDL_Keycode sym) {
  for (const KeyRow& row : rows) {
    if (row.sym == sym) return &row.key;
  }
  return nullptr;
}

constexpr PressedKey Pressed(KeyInput key) {
  return {true, key, false};
}

}  // namespace

PressedKey KeyFromPress(SDL_Keycode sym, uint16_t modifiers) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  if (ctrl) {
    if (const KeyInput* key = Find(kBreakKeys, sym)) return Pressed(*key);
  }
  if (const KeyInput* key = Find(kExtendedKeys, sym)) return Pressed(*key);
  if (!(modifiers & KMOD_NUM)) {
    if (const KeyInput* key = Find(kKeypadKeys, sym)) return Pressed(*key);
  }
  if (const KeyInput* key = Find(kKeypadCharacters, sym)) return {true, *key, true};
  // AltGr (the mode key) types characters of its own, which come as text.
  if ((modifiers & KMOD_ALT) && !(modifiers & KMOD_MODE)) {
    if (const uint8_t scan = sym < 0x80 ? AltScanCode(static_cast<uint8_t>(sym)) : 0) {
      return {true, ExtendedKey(scan), true};
    }
  }
  if ((modifiers & KMOD_SHIFT) && sym == SDLK_TAB) return Pressed(ExtendedKey(kShiftTabScan));
  if (ctrl) {
    if (const KeyInput* key = Find(kCtrlKeys, sym)) return Pressed(*key);
    if (sym >= SDLK_a && sym <= SDLK_z) {
      return Pressed(CodeKey(static_cast<uint8_t>(sym - SDLK_a + 1)));
    }
  }
  if (const KeyInput* key = Find(kPlainKeys, sym)) return Pressed(*key);
  return {false, CodeKey(0), false};
}

TextCodes CodesFromText(const char* text) {
  TextCodes result = {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  while (*bytes != 0 && result.count < std::size(result.codes)) {
    const unsigned char lead = *bytes++;
    uint32_t codePoint = lead;
    if (lead >= 0xC0) {
      // SDL hands over valid UTF-8; the lead byte says how many bytes follow.
      const int follow = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
      codePoint = lead & (0x3F >> follow);
      for (int i = 0; i < follow && (*bytes & 0xC0) == 0x80; ++i) {
        codePoint = codePoint << 6 | (*bytes++ & 0x3F);
      }
    }
    if (codePoint >= 0x20 && codePoint != 0x7F) {
      result.codes[result.count++] = CharacterCode(codePoint);
    }
  }
  return result;
}

int AddWheelScroll(WheelSum* sum, float preciseX, float preciseY, bool flipped) {
  float forward = preciseX - preciseY;
  if (flipped) forward = -forward;
  if (forward * sum->forward < 0) sum->forward = 0;
  sum->forward += forward;
  // Tenths added up fall just short of a whole in binary.
  constexpr float kSlack = 1e-4F;
  const float whole = std::trunc(sum->forward + std::copysign(kSlack, sum->forward));
  sum->forward -= whole;
  return static_cast<int>(whole);
}
