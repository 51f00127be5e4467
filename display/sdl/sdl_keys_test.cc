// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

std::string Describe(const PressedKey& pressed) {
  if (!pressed.isKey) return "text";
  const char* kinds[] = {"code", "extended", "break"};
  std::string text = kinds[pressed.key.kind];
  if (pressed.key.kind != KeyInput::kBreak) text += " " + std::to_string(pressed.key.code);
  return pressed.dropsText ? text + ", drops its text" : text;
}

struct PressCase {
  SDL_Keycode sym;
  uint16_t modifiers;
  const char* expected;
};

constexpr uint16_t kNone = KMOD_NONE;
constexpr uint16_t kCtrl = KMOD_LCTRL;
constexpr uint16_t kAlt = KMOD_LALT;

// The expected codes are numbers as the PC's documentation gives them, not the
// names in pc_keys.h, so that a key given the wrong name shows here.
const PressCase kPressCases[] = {
    {SDLK_HOME, kNone, "extended 71"},
    {SDLK_UP, kNone, "extended 72"},
    {SDLK_PAGEUP, kNone, "extended 73"},
    {SDLK_LEFT, kNone, "extended 75"},
    {SDLK_RIGHT, kNone, "extended 77"},  // SDL's scancode of Right is the PC's End
    {SDLK_END, kNone, "extended 79"},
    {SDLK_DOWN, kNone, "extended 80"},
    {SDLK_PAGEDOWN, kNone, "extended 81"},
    {SDLK_INSERT, kNone, "extended 82"},
    {SDLK_DELETE, kNone, "extended 83"},
    {SDLK_F1, kNone, "extended 59"},
    {SDLK_F2, kNone, "extended 60"},
    {SDLK_F9, kNone, "extended 67"},
    {SDLK_F10, kNone, "extended 68"},
    {SDLK_F11, kNone, "extended 133"},
    {SDLK_F12, kNone, "extended 134"},
    // Modifiers do not change an extended key.
    {SDLK_HOME, kCtrl, "extended 71"},
    {SDLK_RIGHT, KMOD_LSHIFT, "extended 77"},
    {SDLK_LEFT, kAlt, "extended 75"},
    {SDLK_F1, KMOD_NUM, "extended 59"},
    // The keypad's cursor block without NumLock; with it, digits come as text.
    {SDLK_KP_7, kNone, "extended 71"},
    {SDLK_KP_8, kNone, "extended 72"},
    {SDLK_KP_9, kNone, "extended 73"},
    {SDLK_KP_4, kNone, "extended 75"},
    {SDLK_KP_6, kNone, "extended 77"},
    {SDLK_KP_1, kNone, "extended 79"},
    {SDLK_KP_2, kNone, "extended 80"},
    {SDLK_KP_3, kNone, "extended 81"},
    {SDLK_KP_0, kNone, "extended 82"},
    {SDLK_KP_PERIOD, kNone, "extended 83"},
    {SDLK_KP_7, KMOD_NUM, "text"},
    {SDLK_KP_PERIOD, KMOD_NUM, "text"},
    {SDLK_KP_5, kNone, "text"},
    // The keypad's operators: their character now, whatever is held, as SDL 3
    // types no text with Alt (xdotool holds it for them) or Ctrl.
    {SDLK_KP_PLUS, kNone, "code 43, drops its text"},
    {SDLK_KP_MINUS, kNone, "code 45, drops its text"},
    {SDLK_KP_MULTIPLY, KMOD_NUM, "code 42, drops its text"},
    {SDLK_KP_DIVIDE, KMOD_LSHIFT, "code 47, drops its text"},
    {SDLK_KP_PLUS, kAlt, "code 43, drops its text"},
    {SDLK_KP_MINUS, kAlt | KMOD_NUM, "code 45, drops its text"},
    {SDLK_KP_PLUS, kCtrl, "code 43, drops its text"},
    {SDLK_KP_ENTER, KMOD_NUM, "code 13"},
    // Keys that give a code and no text.
    {SDLK_RETURN, kNone, "code 13"},
    {SDLK_KP_ENTER, kNone, "code 13"},
    {SDLK_ESCAPE, kNone, "code 27"},
    {SDLK_BACKSPACE, kNone, "code 8"},
    {SDLK_TAB, kNone, "code 9"},
    {SDLK_TAB, KMOD_LSHIFT, "extended 15"},
    {SDLK_TAB, KMOD_RSHIFT | kCtrl, "extended 15"},
    // Printable keys come as text, through the keyboard layout.
    {SDLK_a, kNone, "text"},
    {SDLK_a, KMOD_LSHIFT, "text"},
    {SDLK_EQUALS, KMOD_LSHIFT, "text"},  // "+" on a US layout
    {SDLK_MINUS, kNone, "text"},
    {SDLK_PAUSE, kNone, "text"},
    {SDLK_LSHIFT, KMOD_LSHIFT, "text"},
    // Alt with a key: its code now, and its text event is the same key again.
    {SDLK_x, kAlt, "extended 45, drops its text"},
    {SDLK_q, KMOD_RALT, "extended 16, drops its text"},
    {SDLK_p, kAlt, "extended 25, drops its text"},
    {SDLK_a, kAlt | KMOD_LSHIFT, "extended 30, drops its text"},
    {SDLK_l, kAlt, "extended 38, drops its text"},
    {SDLK_z, kAlt, "extended 44, drops its text"},
    {SDLK_m, kAlt, "extended 50, drops its text"},
    {SDLK_1, kAlt, "extended 120, drops its text"},
    {SDLK_9, kAlt, "extended 128, drops its text"},
    {SDLK_0, kAlt, "extended 129, drops its text"},
    {SDLK_MINUS, kAlt, "extended 130, drops its text"},
    {SDLK_EQUALS, kAlt, "extended 131, drops its text"},
    {SDLK_SEMICOLON, kAlt, "text"},
    {SDLK_RETURN, kAlt, "code 13"},
    {SDLK_ESCAPE, kAlt, "code 27"},
    {SDLK_q, KMOD_RALT | KMOD_MODE, "text"},  // AltGr types its own characters
    // Ctrl: Ctrl-Break first, then Alt, then the control codes.
    {SDLK_c, kCtrl, "break"},
    {SDLK_c, KMOD_RCTRL, "break"},
    {SDLK_c, kCtrl | kAlt, "break"},
    {SDLK_PAUSE, kCtrl, "break"},
    {SDLK_CANCEL, kCtrl, "break"},
    {SDLK_c, kNone, "text"},
    {SDLK_a, kCtrl, "code 1"},
    {SDLK_z, kCtrl, "code 26"},
    {SDLK_a, kCtrl | kAlt, "extended 30, drops its text"},
    {SDLK_SPACE, kCtrl, "extended 3"},
    {SDLK_2, kCtrl, "extended 3"},
    {SDLK_2, kCtrl | kAlt, "extended 121, drops its text"},
    {SDLK_LEFTBRACKET, kCtrl, "code 27"},
    {SDLK_RETURN, kCtrl, "code 13"},
    {SDLK_1, kCtrl, "text"},
};

TEST(KeyFromPress, GivesEachWindowKeyItsPcCode) {
  for (const PressCase& test : kPressCases) {
    EXPECT_EQ(Describe(KeyFromPress(test.sym, test.modifiers)), test.expected)
        << "keysym " << std::hex << test.sym << " with modifiers " << test.modifiers;
  }
}

std::vector<int> Codes(const char* text) {
  const TextCodes codes = CodesFromText(text);
  return {codes.codes, codes.codes + codes.count};
}

TEST(CodesFromText, GivesEachCharacterItsCodePointOrAQuestionMark) {
  const struct {
    const char* text;
    std::vector<int> expected;
  } cases[] = {
      {"a", {'a'}},
      {"+", {'+'}},
      {"Hi!", {'H', 'i', '!'}},
      {"\xc3\xa9", {0xe9}},         // é, Latin-1
      {"\xc3\xbf", {0xff}},         // ÿ, the last code that fits
      {"\xc4\x80", {'?'}},          // Ā, the first that does not
      {"\xe2\x82\xac", {'?'}},      // €
      {"\xf0\x9f\x98\x80", {'?'}},  // an emoji, four bytes
      {"\xc3\xa9\xe2\x82\xac"
       "x",
       {0xe9, '?', 'x'}},
      {"\t", {}},
      {"a\x01"
       "b\x7f",
       {'a', 'b'}},
      {"", {}},
  };
  for (const auto& test : cases) EXPECT_EQ(Codes(test.text), test.expected) << test.text;
}

TEST(CodesFromText, KeepsOnlyWhatFitsInOneEvent) {
  const std::string text(40, 'x');
  EXPECT_EQ(Codes(text.c_str()), std::vector<int>(32, 'x'));
}

struct WheelCase {
  const char* what;
  std::vector<std::array<float, 2>> scrolls;  // x, y of each event
  bool flipped;
  std::vector<int> notches;  // after each event
};

TEST(AddWheelScroll, MakesWholeNotchesOfEveryWheelAndTouchpad) {
  const WheelCase cases[] = {
      {"a mouse wheel down, then up", {{0, -1}, {0, -1}, {0, 1}}, false, {1, 1, -1}},
      {"three notches in one event", {{0, -3}}, false, {3}},
      {"right is forward, left back", {{1, 0}, {-2, 0}}, false, {1, -2}},
      {"flipped", {{0, -1}, {1, 0}}, true, {-1, -1}},
      {"a touchpad's tenths",
       {{0, -0.1F}, {0, -0.4F}, {0, -0.5F}, {0, -0.3F}, {0, -0.7F}},
       false,
       {0, 0, 1, 0, 1}},
      {"ten tenths make one",
       std::vector<std::array<float, 2>>(10, {0, -0.1F}),
       false,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"a turn back drops what was summed", {{0, -0.9F}, {0, 0.5F}, {0, 0.5F}}, false, {0, 0, -1}},
      {"diagonal: the two add up", {{0.5F, -0.5F}}, false, {1}},
  };
  for (const WheelCase& test : cases) {
    WheelSum sum = {};
    std::vector<int> notches;
    notches.reserve(test.scrolls.size());
    for (const auto& scroll : test.scrolls) {
      notches.push_back(AddWheelScroll(&sum, scroll[0], scroll[1], test.flipped));
    }
    EXPECT_EQ(notches, test.notches) << test.what;
  }
}

}  // namespace
