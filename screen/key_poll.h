#pragma once
// The key poll: the program's one way to read the keyboard.

#include "runtime/byte_string.h"

namespace kal {

/// The waiting key as one or two bytes, or the empty string; does not wait.
/// Off the console it reads one byte of standard input and stops the program
/// when standard input is exhausted.
ByteString PollKey(CallSite site = CallSite::current());

}  // namespace kal
