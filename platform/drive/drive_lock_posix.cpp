#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/drive/drive_host.h"
#include "platform/drive/drive_lock.h"
#include "platform/drive/drive_posix.h"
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

// The process number in the name of a replacement file (ReplacementName),
// or 0 for any other name.
pid_t LeftoverProcess(std::string_view name) {
  if (name.substr(0, kReplacementPrefix.size()) != kReplacementPrefix) return 0;
  name.remove_prefix(kReplacementPrefix.size());
  const std::size_t dash = name.find('-');
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.size() < 12 &&
           part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !digits(name.substr(0, dash)) ||
      !digits(name.substr(dash + 1)))
    return 0;
  const long long process = std::strtoll(std::string(name.substr(0, dash)).c_str(), nullptr, 10);
  return process <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(process) : 0;
}

// Removes from the directory `fd`, now locked, the replacement files that a
// program killed before it could rename them left behind: those of processes
// that are gone, and of this one's number (an earlier process's, as nothing
// of this one is under way while it takes a lock).
void RemoveLeftovers(int fd) {
  const int listed = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* const directory = listed >= 0 ? fdopendir(listed) : nullptr;
  if (directory == nullptr) {
    if (listed >= 0) close(listed);
    return;
  }
  while (const dirent* entry = readdir(directory)) {
    const pid_t process = LeftoverProcess(entry->d_name);
    struct stat status {};
    if (process > 0 && (process == getpid() || (kill(process, 0) != 0 && errno == ESRCH)) &&
        fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
      unlinkat(fd, entry->d_name, 0);
  }
  closedir(directory);
}

}  // namespace

std::optional<DriveLock> DriveLock::Take(const std::string& root, std::string* problem) {
  const LockTarget target{root, MarkHostText("drive C: %s is in use by another running kalmiron"),
                          MarkHostText("cannot lock drive C: %s: %s")};
  int fd = -1;
  FileIdentity identity;
  if (!OpenDirectory(target, &fd, &identity, problem) || !Lock(target, fd, problem))
    return std::nullopt;
  RemoveLeftovers(fd);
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
  RemoveLeftovers(fd);
  held = DriveLock(fd, identity);
  return true;
}

DriveLock::~DriveLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

}  // namespace kal::platform
