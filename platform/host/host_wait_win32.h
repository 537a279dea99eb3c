#pragma once
// The Windows side of the one wait point: keyboard and child process both
// sleep in WaitForMultipleObjects, on their own handles and on an event that
// the console's control handler sets when a stop arrives.

#include <windows.h>

#include "platform/host/host_wait.h"

namespace kal::platform {

/// What AwaitWake brought besides a signalled handle.
inline constexpr int kWaitStopped = -1;
inline constexpr int kWaitTimedOut = -2;

/// Waits at most `milliseconds` (negative: without limit) until one of the
/// `count` handles (at most 60) is signalled or a stop signal arrives. Draws
/// a resized terminal first (SetWaitRedraw). Returns the index of the
/// signalled handle, kWaitStopped for a stop (also one that came before),
/// kWaitTimedOut when the time is up or the handles cannot be waited on.
int AwaitWake(const HANDLE* handles, DWORD count, int milliseconds);

/// While set, a Ctrl-C typed on the shared console is left to the child that
/// shares it: the program does not stop for it.
void LeaveInterruptToChild(bool leave);

}  // namespace kal::platform
