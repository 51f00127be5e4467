// Keys from the terminal: raw mode while a key is read, and the decoding of
// the terminal's byte sequences into PC keyboard codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/pc_keys.h"

/// Saves the terminal's modes so that every way out gives them back, and
/// stops the terminal's own echo of Ctrl-C, which the program prints itself.
/// Does nothing when standard input is not a terminal. Call once at start-up.
void TakeTerminal();

/// Blocks for the next key from the terminal (or from standard input when it
/// is not a terminal; its end reads as Esc). The terminal is in raw mode only
/// while this waits.
KeyInput ReadTerminalKey();

/// Like ReadTerminalKey, but gives up after timeout_ms (-1: never) or when a
/// signal arrives; returns false then. The raw mode stays on between calls
/// while a display holds it (see HoldRawMode).
bool WaitTerminalKey(int timeoutMs, KeyInput* key);

/// Keeps the terminal in raw mode between key reads (true) or only during
/// them (false). A terminal display holds it while it is open.
void HoldRawMode(bool hold);

/// The descriptor keys are read from (standard input).
int TerminalInputFd();

/// Hands bytes read past a terminal's reply back to the key input, where they
/// are read after the bytes already waiting and before any still unread.
void UnreadTerminalBytes(const uint8_t* bytes, size_t length);

/// The PC scan code of a key pressed with Alt: a letter (either case), a
/// digit, "-" or "="; 0 for any other character.
uint8_t AltScanCode(uint8_t character);

/// The decoder's verdict on the bytes at the start of a buffer.
struct DecodedKey {
  enum Kind : uint8_t {
    kNeedMore,  // a prefix of a longer sequence: wait for more bytes
    kKey,       // a key: key is set
    kIgnored,   // a sequence that is no key (a terminal's reply): drop it
  };
  Kind kind;
  KeyInput key;
  size_t length;  // bytes consumed (0 for kNeedMore)
};

/// Decodes the terminal's bytes into one key. With complete set, bytes that
/// could still grow into a longer sequence are taken as they stand (a lone
/// Esc after its timeout).
DecodedKey DecodeKeyBytes(const uint8_t* bytes, size_t length, bool complete);
