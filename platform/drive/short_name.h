#pragma once
// The 8.3 geometry of a DOS name, which the drive's names (dos_names.h) and
// the run-time's file names (runtime/file_name.h) both keep to.

#include <cstddef>

namespace kal::platform {

/// At most 8 characters of base and 3 of extension, and so 12 in all with
/// the dot.
inline constexpr std::size_t kBaseNameLength = 8;
inline constexpr std::size_t kExtensionLength = 3;
inline constexpr std::size_t kShortNameLength = kBaseNameLength + 1 + kExtensionLength;

}  // namespace kal::platform
