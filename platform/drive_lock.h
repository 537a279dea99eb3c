#pragma once
// One program per drive: an exclusive advisory lock on the drive root, held
// for the life of the process and never passed on to a child.

#include <optional>
#include <string>

namespace kal::platform {

/// The held lock on one drive root; released when the object goes, and by the
/// host when the process ends, however it ends.
class DriveLock {
 public:
  /// Takes the lock on the directory `root` without waiting. Nothing, with a
  /// one-line message in `problem`, when another process holds it or the host
  /// refuses the lock.
  static std::optional<DriveLock> Take(const std::string& root, std::string* problem);

  DriveLock(const DriveLock&) = delete;
  DriveLock& operator=(const DriveLock&) = delete;
  DriveLock(DriveLock&& other) noexcept;
  DriveLock& operator=(DriveLock&& other) noexcept;
  ~DriveLock();

 private:
  explicit DriveLock(int fd) : fd_(fd) {}

  int fd_ = -1;  ///< the root, open close-on-exec, so a started child does not hold the lock
};

}  // namespace kal::platform
