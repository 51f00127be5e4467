// Keys from the terminal: its modes saved at start-up and given back on every
// way out, raw mode while a key is read, and the bytes read but not yet
// decoded into keys.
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

/// Like ReadTerminalKey, but gives up after timeoutMs (-1: never) or when a
/// signal arrives; returns false then. The raw mode stays on between calls
/// while a display holds it (see HoldRawMode).
bool WaitTerminalKey(int timeoutMs, KeyInput* key);

/// Has the waits for a key also end on the signal. A caller that looks at
/// what the signal's handler records keeps the signal blocked from that look
/// until the wait, which unblocks it in the same step, so that one arriving in
/// between cannot be slept through.
void WakeKeyWaitOn(int signalNumber);

/// Keeps the terminal in raw mode between key reads (true) or only during
/// them (false). A terminal display holds it while it is open.
void HoldRawMode(bool hold);

/// Hands bytes read past a terminal's reply back to the key input, where they
/// are read after the bytes already waiting and before any still unread.
void UnreadTerminalBytes(const uint8_t* bytes, size_t length);
