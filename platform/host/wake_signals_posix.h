#pragma once
// The POSIX side of the waits for input: keyboard and child process both
// sleep in poll(2) with the wake signals let through only there.

#include <poll.h>

#include <csignal>

namespace kal::platform {

/// While it lives, the signals that end a wait (the stop signals and SIGWINCH)
/// are held back and get through only inside Poll. So a look at what
/// they leave behind (a pending stop, a resize) and the sleep after it cannot
/// miss one that comes in between: it ends the Poll at once.
class HeldWakeSignals {
 public:
  HeldWakeSignals();
  HeldWakeSignals(const HeldWakeSignals&) = delete;
  HeldWakeSignals& operator=(const HeldWakeSignals&) = delete;
  ~HeldWakeSignals();

  /// poll(2) on `fds` for at most `milliseconds` (negative: without limit)
  /// with the held signals let through; -1 with errno EINTR when one came.
  int Poll(pollfd* fds, nfds_t count, int milliseconds) const;

 private:
  sigset_t previous_;  ///< the signal mask from before
};

}  // namespace kal::platform
