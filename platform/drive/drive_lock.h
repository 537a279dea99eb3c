#pragma once
// One program per drive: an exclusive advisory lock on the drive root, held
// for the life of the process, and one on the directory a pass works in,
// taken again before each pass; neither is passed on to a child.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/drive/drive.h"

namespace kal::platform {

/// The held lock on one directory; released when the object goes, and by the
/// host when the process ends, however it ends.
class DriveLock {
 public:
  /// Takes the lock on the drive root `root` without waiting. Nothing, with a
  /// one-line message in `problem`, when another process holds it or the host
  /// refuses the lock. As HoldDirectoryLock, it removes what a killed program left.
  static std::optional<DriveLock> Take(const std::string& root, std::string* problem);

  DriveLock(const DriveLock&) = delete;
  DriveLock& operator=(const DriveLock&) = delete;
  DriveLock(DriveLock&& other) noexcept;
  DriveLock& operator=(DriveLock&& other) noexcept;
  ~DriveLock();

  /// The directory it holds.
  const FileIdentity& Identity() const { return identity_; }

 private:
  DriveLock(std::intptr_t handle, const FileIdentity& identity)
      : handle_(handle), identity_(identity) {}

  friend bool HoldDirectoryLock(std::optional<DriveLock>& held, const std::string& directory,
                                std::string* problem);

  /// What holds the lock: the directory's descriptor or the host's lock
  /// object, not inherited, so a started child does not hold the lock; -1 for none.
  std::intptr_t handle_ = -1;
  FileIdentity identity_;
};

/// Makes `held` the lock on the directory `directory` (a host path): kept when
/// it holds that very directory already, whatever name reaches it now, else
/// taken on it in place of the old one. False, with a one-line message in
/// `problem` and `held` dropped, when another process holds it or the host
/// refuses the lock. Once it holds a directory anew, the replacement files
/// that a killed program left there (platform/drive/drive.h) are removed.
bool HoldDirectoryLock(std::optional<DriveLock>& held, const std::string& directory,
                       std::string* problem);

}  // namespace kal::platform
