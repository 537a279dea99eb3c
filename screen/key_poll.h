#pragma once
// The key poll: the program's one way to read the keyboard.

#include "runtime/byte_string.h"

namespace kal {

/// The next key as one or two bytes, or the empty string for a key that
/// gives no code. The screen is drawn first; then the poll sleeps until a key
/// comes (a resize meanwhile is drawn at once), so a loop of polls costs no
/// CPU. A stop signal ends the program (SignalStop). Off the console it reads
/// one byte of standard input and stops the program when standard input is
/// exhausted.
ByteString PollKey(CallSite site = {});

}  // namespace kal
