#pragma once
// The keyboard: standard input as a terminal in raw mode, its key sequences
// turned into PC key codes; or standard input as plain bytes.

#include <optional>
#include <string>
#include <string_view>

namespace kal::platform {

/// Puts the standard input terminal into raw mode, no echo; typed characters
/// beyond ASCII are read in the character set of the environment's locale.
/// Safe to repeat.
void OpenKeyboard();

/// Puts the standard input terminal back as it was. Safe to repeat.
void CloseKeyboard();

/// Waits at most `waitMilliseconds` (negative: without limit) for a key,
/// asleep; a resize meanwhile is drawn at once and the wait goes on. Returns
/// the key's PC code as one byte, or 0 and the scan code as two bytes; an
/// empty string for a key that gives no code to report; nothing when no key
/// came in time or a stop signal came (also one from before the call).
std::optional<std::string> ReadKey(int waitMilliseconds);

/// Drops every key typed so far.
void DiscardKeys();

/// Reads raw bytes that are waiting on the keyboard, without mapping, waiting at
/// most `waitMilliseconds`; used to pass typed keys on to a child process.
std::string ReadKeyboardBytes(int waitMilliseconds);

/// Puts raw bytes that ReadKeyboardBytes handed out and nobody used back in
/// front of the keys still to be read, as a PC's keyboard buffer keeps the
/// keys that nobody read.
void GiveBackKeyboardBytes(std::string_view bytes);

/// The next byte of standard input when it is not a terminal, waiting for it
/// asleep; -1 when standard input is exhausted, -2 when a signal interrupted
/// the wait or a stop signal had come before it (a resize is drawn first).
int ReadInputByte();

}  // namespace kal::platform
