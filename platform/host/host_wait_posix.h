#pragma once
// The POSIX side of the one wait point: keyboard and child process both sleep
// in poll(2), with the wake signals let through only there.

#include <poll.h>

#include <functional>
#include <optional>

#include "platform/host/host_wait.h"

namespace kal::platform {

/// How long a wait may sleep, told by a look at what the wake signals left
/// behind: the milliseconds (negative: without limit), or nothing when the
/// wait is to end at once.
using WaitLook = std::function<std::optional<int>(int milliseconds)>;

/// Waits at most `milliseconds` (negative: without limit) in poll(2) on
/// `fds`. The wake signals (the stop signals and SIGWINCH) are held back
/// while the wait draws a resized terminal (SetWaitRedraw) and then `look`
/// sees what they left behind (a pending stop, ...) and says how long to
/// sleep; they get through only inside the poll, so one that comes in between
/// still ends it at once. Returns what poll returns; -1 with errno EINTR when
/// a signal came or `look` ended the wait.
int AwaitWake(pollfd* fds, nfds_t count, int milliseconds, const WaitLook& look);

}  // namespace kal::platform
