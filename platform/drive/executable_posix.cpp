#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/drive/drive.h"
#include "platform/drive/drive_posix.h"
#include "platform/drive/executable.h"
#include "platform/host/host_posix.h"

namespace kal::platform {

HostFailure Executable::Open(const std::string& hostPath) {
  Close();
  path_ = hostPath;
  // A path handle: it opens a FIFO without waiting, and a program that may
  // be run but not read, as exec takes them.
  const AtPath at = BelowRoot(hostPath);
  const int fd =
      RetryInterrupted([&] { return openat(at.directory, at.path, O_PATH | O_CLOEXEC); });
  if (fd < 0) return FailureOfErrno(errno, true);
  handle_ = fd;
  return {};
}

void Executable::Close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace kal::platform
