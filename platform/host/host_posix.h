#pragma once
// The host leaf's POSIX side, for the POSIX files of the rooms above it: the
// standard streams' descriptors, the mark on the program's terminal, file
// identity from a status, and the one rule for an interrupted host call.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/host.h"
#include "platform/host/host_console.h"

// The environment, which POSIX leaves a program to declare itself.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kal::platform {

/// The descriptor of the standard stream `stream`.
int DescriptorOf(StandardStream stream);

/// Makes the terminal `fd` the one that children started from now on know as
/// the program's: an environment entry names its identity, which no other
/// terminal has while the program holds it open (StreamIsStartersTerminal).
void MarkScreenTerminal(int fd);

/// The identity of the file `status` describes.
FileIdentity IdentityOfStatus(const struct stat& status);

/// Makes `call` (a host call that fails with -1 and errno) again while it is
/// interrupted by a signal, and returns its last result. With
/// `whileStopPending` false an interruption after a stop signal ends the
/// retries, so a stop is never held up by a slow device; calls whose work
/// must be finished (reaping a child, a lock that does not wait) keep
/// retrying.
template <typename Call>
auto RetryInterrupted(Call call, bool whileStopPending = true) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
    if (!whileStopPending && PendingStopSignal() != 0) return result;
  }
}

}  // namespace kal::platform
