#pragma once
// The drive room's POSIX side, for its POSIX files: host paths as the *at
// calls take them, from the drive root this process holds open.

#include <fcntl.h>

#include <string>

namespace kal::platform {

/// A host path as the *at calls take it: a path below the drive root relative
/// to the open root, any other as it is. `path` points into the host path
/// given, which must outlive it.
struct AtPath {
  int directory;     ///< the open root, or AT_FDCWD
  const char* path;  ///< "." for the root itself
};
AtPath BelowRoot(const std::string& hostPath);

}  // namespace kal::platform
