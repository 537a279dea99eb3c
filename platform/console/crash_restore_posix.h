#pragma once
// The terminal put back even when the program dies without its stop sequence:
// of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) or of
// SIGQUIT. The
// handler only restores saved terminal modes and writes prepared bytes, both
// safe inside a signal handler, and then lets the signal take its course.

#include <termios.h>

#include <string_view>

namespace kal::platform {

/// Remembers the modes `fd` had before the program changed them, to be put
/// back by a fatal signal. The first modes kept for a descriptor stay.
void KeepModesForCrash(int fd, const termios& modes);

/// The modes of `fd` are back as they were: nothing to put back for it.
void ForgetModesForCrash(int fd);

/// Bytes that undo the terminal's screen modes (leave the alternate screen,
/// show the cursor, reset the colours), written by a fatal signal; empty when
/// the screen is not taken over.
void KeepScreenResetForCrash(std::string_view bytes);

}  // namespace kal::platform
