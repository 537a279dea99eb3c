#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/drive/drive_lock.h"
#include "platform/host/host_posix.h"
#include "platform/host/host_text.h"

namespace kal::platform {
namespace {

/// What a lock is taken on, and how its refusals are told: messages with a
/// "%s" for the path and, in `cannotTake`, a second for the host's reason.
struct LockTarget {
  const std::string& path;
  const char* inUse;       ///< held by another process
  const char* cannotTake;  ///< the host refused
};

// Opens the directory `target.path` (below the drive root, from the open
// root). Sets *fd and *identity, or the message in `problem`.
bool OpenDirectory(const LockTarget& target, int* fd, FileIdentity* identity,
                   std::string* problem) {
  const AtPath at = BelowRoot(target.path);
  *fd = openat(at.directory, at.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status {};
  if (*fd >= 0 && fstat(*fd, &status) == 0) {
    *identity = IdentityOfStatus(status);
    return true;
  }
  *problem = HostText(target.cannotTake, {ShownName(target.path), HostReason(errno)});
  if (*fd >= 0) close(*fd);
  return false;
}

// Locks the open directory `fd` without waiting; closes it when that fails.
bool Lock(const LockTarget& target, int fd, std::string* problem) {
  if (RetryInterrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
  const int error = errno;
  close(fd);
  *problem = error == EWOULDBLOCK
                 ? HostText(target.inUse, {ShownName(target.path)})
                 : HostText(target.cannotTake, {ShownName(target.path), HostReason(error)});
  return false;
}

}  // namespace

std::optional<DriveLock> DriveLock::Take(const std::string& root, std::string* problem) {
  const LockTarget target{root, MarkHostText("drive C: %s is in use by another running kalmiron"),
                          MarkHostText("cannot lock drive C: %s: %s")};
  int fd = -1;
  FileIdentity identity;
  if (!OpenDirectory(target, &fd, &identity, problem) || !Lock(target, fd, problem))
    return std::nullopt;
  return DriveLock(fd, identity);
}

bool HoldDirectoryLock(std::optional<DriveLock>& held, const std::string& directory,
                       std::string* problem) {
  const LockTarget target{directory,
                          MarkHostText("directory %s is in use by another running kalmiron"),
                          MarkHostText("cannot lock directory %s: %s")};
  int fd = -1;
  FileIdentity identity;
  if (!OpenDirectory(target, &fd, &identity, problem)) {
    held.reset();
    return false;
  }
  // A second lock of this process on the same directory would meet the first.
  if (held && held->Identity() == identity) {
    close(fd);
    return true;
  }
  held.reset();
  if (!Lock(target, fd, problem)) return false;
  held = DriveLock(fd, identity);
  return true;
}

DriveLock::~DriveLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

}  // namespace kal::platform
