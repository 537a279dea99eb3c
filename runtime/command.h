#pragma once
// Running one command line through the command interpreter.

#include "runtime/byte_string.h"

namespace kal {

/// Runs `command` through the interpreter named by COMSPEC (default
/// "\COMMAND.COM", for which the bundled kalmiron-command stands in) and waits
/// for it; its exit status is not looked at. Error 5 for a command longer than
/// 124 bytes or an interpreter that cannot be started, 7 for lack of memory.
void RunCommand(const ByteString& command, CallSite site = CallSite::current());

}  // namespace kal
