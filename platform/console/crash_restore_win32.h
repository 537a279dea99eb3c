#pragma once
// The console put back even when the program dies without its stop sequence:
// an unhandled exception (access violation, stack overflow, illegal
// instruction, ...) or abort(). The handler puts back the console's active
// buffer, its modes and its cursor, and ends the process with 128 plus the
// number of the POSIX signal of the same fault (139 for an access violation),
// as the Linux build's shell status shows; the exception's own code would
// leave only its low byte, 5 for an access violation, which the run-time
// error 5 already means.

#include <windows.h>

namespace kal::platform {

/// What the screen's side of the console was before the program changed it.
struct KeptOutput {
  HANDLE buffer = INVALID_HANDLE_VALUE;  ///< the buffer that was active
  DWORD mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  COORD cursorPosition{};
};

/// Remembers the console's output side, to be put back by a crash.
void KeepOutputForCrash(const KeptOutput& output);
/// The output side is back as it was.
void ForgetOutputForCrash();

/// Remembers the mode the console input `input` had before the program set it.
void KeepInputModeForCrash(HANDLE input, DWORD mode);
/// The input mode is back as it was.
void ForgetInputModeForCrash();

}  // namespace kal::platform
