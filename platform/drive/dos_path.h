#pragma once
// A DOS path of drive C:, parsed once (runtime/file_name.h, MakeDosPath):
// what it names, its upper-case components and its full text. Everything
// after the parse works from this value, and the file system resolves it
// (file_system.h).

#include <string>
#include <vector>

namespace kal::platform {

/// What a DOS path names, or why it names nothing.
enum class PathTarget {
  kRoot,       ///< the drive root, "C:\"
  kEntry,      ///< one entry below the root
  kPattern,    ///< the entries of one directory that the last component's wildcards match
  kDevice,     ///< a device ("LPT1:"), which is no file of the drive
  kBadName,    ///< refused: a byte, a component or a length no name may have
  kOtherDrive  ///< refused: a drive other than C:
};

/// A DOS path as it was parsed.
struct DosPath {
  PathTarget target = PathTarget::kBadName;
  /// Upper-case 8.3 components below the root, e.g. {"TMP", "X.TXT"}; none
  /// for the root, a device or a refused name.
  std::vector<std::string> components;
  /// The full name, e.g. "C:\TMP\X.TXT"; empty for a device or a refused name.
  std::string text;

  bool Refused() const {
    return target == PathTarget::kBadName || target == PathTarget::kOtherDrive;
  }
};

}  // namespace kal::platform
