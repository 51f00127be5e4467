// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/sdl/sdl_keys.h"

#include <iterator>

#include "os/key_decode.h"

namespace {

struct KeyRow {
  SDL_Keycode sym;
  KeyInput key;
};

constexpr KeyInput Extended(uint8_t scanCode) {
  return {KeyInput::kExtended, scanCode};
}
constexpr KeyInput Code(uint8_t code) {
  return {KeyInput::kCode, code};
}
constexpr KeyInput kBreak = {KeyInput::kBreak, 0};

// Ctrl with these is Ctrl-Break, whatever else is held.
constexpr KeyRow kBreakKeys[] = {{SDLK_c, kBreak}, {SDLK_PAUSE, kBreak}, {SDLK_CANCEL, kBreak}};

// Extended keys, the same with any modifier. SDL's scancodes are USB numbers
// that collide with the PC's (its Right is the PC's End), so each key is
// named here.
constexpr KeyRow kExtendedKeys[] = {
    {SDLK_HOME, Extended(kHomeScan)},          {SDLK_UP, Extended(kUpScan)},
    {SDLK_PAGEUP, Extended(kPgUpScan)},        {SDLK_LEFT, Extended(kLeftScan)},
    {SDLK_RIGHT, Extended(kRightScan)},        {SDLK_END, Extended(kEndScan)},
    {SDLK_DOWN, Extended(kDownScan)},          {SDLK_PAGEDOWN, Extended(kPgDnScan)},
    {SDLK_INSERT, Extended(kInsScan)},         {SDLK_DELETE, Extended(kDelScan)},
    {SDLK_F1, Extended(FunctionKeyScan(1))},   {SDLK_F2, Extended(FunctionKeyScan(2))},
    {SDLK_F3, Extended(FunctionKeyScan(3))},   {SDLK_F4, Extended(FunctionKeyScan(4))},
    {SDLK_F5, Extended(FunctionKeyScan(5))},   {SDLK_F6, Extended(FunctionKeyScan(6))},
    {SDLK_F7, Extended(FunctionKeyScan(7))},   {SDLK_F8, Extended(FunctionKeyScan(8))},
    {SDLK_F9, Extended(FunctionKeyScan(9))},   {SDLK_F10, Extended(FunctionKeyScan(10))},
    {SDLK_F11, Extended(FunctionKeyScan(11))}, {SDLK_F12, Extended(FunctionKeyScan(12))},
};

// The keypad's cursor block while NumLock is off; with it on the keypad
// types digits, which come as text.
constexpr KeyRow kKeypadKeys[] = {
    {SDLK_KP_7, Extended(kHomeScan)},  {SDLK_KP_8, Extended(kUpScan)},
    {SDLK_KP_9, Extended(kPgUpScan)},  {SDLK_KP_4, Extended(kLeftScan)},
    {SDLK_KP_6, Extended(kRightScan)}, {SDLK_KP_1, Extended(kEndScan)},
    {SDLK_KP_2, Extended(kDownScan)},  {SDLK_KP_3, Extended(kPgDnScan)},
    {SDLK_KP_0, Extended(kInsScan)},   {SDLK_KP_PERIOD, Extended(kDelScan)},
};

// Ctrl with these, past the letters (Ctrl-A to Ctrl-Z give 1 to 26).
constexpr KeyRow kCtrlKeys[] = {
    {SDLK_SPACE, Extended(kCtrlAtScan)},
    {SDLK_2, Extended(kCtrlAtScan)},
    {SDLK_LEFTBRACKET, Code(kEscKey)},  // the control code of Esc
};

// Keys that give a character code but no text.
constexpr KeyRow kPlainKeys[] = {
    {SDLK_RETURN, Code(kEnterKey)}, {SDLK_KP_ENTER, Code(kEnterKey)},
    {SDLK_ESCAPE, Code(kEscKey)},   {SDLK_BACKSPACE, Code(kBackspaceKey)},
    {SDLK_TAB, Code(kTabKey)},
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
  // AltGr (the mode key) types characters of its own, which come as text.
  if ((modifiers & KMOD_ALT) && !(modifiers & KMOD_MODE)) {
    if (const uint8_t scan = sym < 0x80 ? AltScanCode(static_cast<uint8_t>(sym)) : 0) {
      return {true, Extended(scan), true};
    }
  }
  if ((modifiers & KMOD_SHIFT) && sym == SDLK_TAB) return Pressed(Extended(kShiftTabScan));
  if (ctrl) {
    if (const KeyInput* key = Find(kCtrlKeys, sym)) return Pressed(*key);
    if (sym >= SDLK_a && sym <= SDLK_z) {
      return Pressed(Code(static_cast<uint8_t>(sym - SDLK_a + 1)));
    }
  }
  if (const KeyInput* key = Find(kPlainKeys, sym)) return Pressed(*key);
  return {false, Code(0), false};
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
