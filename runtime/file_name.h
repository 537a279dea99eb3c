#pragma once
// DOS paths made from the names the program gives: drive, current directory,
// upper case, "." and "..", the 8.3 short-name rules, device names, and the
// refusals of bad names. A name is parsed once, into a platform::DosPath that
// says what it names; the channels, the commands and the file system work
// from that value.

#include <cstdint>
#include <string_view>

#include "platform/drive/dos_path.h"
#include "platform/drive/short_name.h"

namespace kal {

/// The 8.3 geometry of a DOS name, the drive's.
using platform::kBaseNameLength;
using platform::kExtensionLength;
using platform::kShortNameLength;

using platform::DosPath;
using platform::PathTarget;

/// What a name is given for, which decides what it may be.
enum class NameUse {
  kFile,     ///< a file or directory: no wildcards, no device
  kChannel,  ///< a channel's file: a device name ("LPT1:", any case) is told apart
  kPattern,  ///< files to delete or list: `*` and `?` allowed in the last component
};

/// Parses `name` for `use` into the path it names, or into a refusal.
DosPath MakeDosPath(std::string_view name, NameUse use);

/// The directory that holds the last component of `path`, an entry or a
/// pattern: "C:\TMP" for "C:\TMP\X.TXT", the root for "C:\X.TXT".
DosPath ParentOf(const DosPath& path);

/// The error number that refuses `path`: 64 (bad name), 68 (no such drive),
/// or 0 when it is not refused.
uint16_t RefusalError(const DosPath& path);

}  // namespace kal
