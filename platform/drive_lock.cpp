/*
 * Opens the drive's root directory and holds an exclusive flock on that descriptor. The DriveLock
 * object owns the descriptor, so closing it in the destructor is what gives the lock up.
 */
#include "platform/drive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host_text.h"

namespace kal::platform {

std::optional<DriveLock> DriveLock::Take(const std::string& root, std::string* problem) {
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *problem = HostText("cannot lock drive C: %s: %s", {root, HostReason(errno)});
    return std::nullopt;
  }
  int result;
  while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result == 0) return DriveLock(fd);
  // close may change errno, so the reason is saved first for the choice of message.
  const int error = errno;
  close(fd);
  *problem = error == EWOULDBLOCK
                 ? HostText("drive C: %s is in use by another running kalmiron", {root})
                 : HostText("cannot lock drive C: %s: %s", {root, HostReason(error)});
  return std::nullopt;
}

DriveLock::DriveLock(DriveLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DriveLock& DriveLock::operator=(DriveLock&& other) noexcept {
  // The lock held here before passes to `other` and is released when that object goes.
  std::swap(fd_, other.fd_);
  return *this;
}

DriveLock::~DriveLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace kal::platform
