#pragma once
// Full DOS file names: drive, current directory, upper case, "." and "..",
// the 8.3 short-name rules, and the refusals of bad names.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive/short_name.h"

namespace kal {

/// The 8.3 geometry of a DOS name, the drive's.
using platform::kBaseNameLength;
using platform::kExtensionLength;
using platform::kShortNameLength;

/// A name made full, or the error number that refuses it.
struct FullName {
  uint16_t error = 0;  ///< 0, or 64 (bad name) or 68 (no such drive)
  std::vector<std::string>
      components;    ///< upper-case components below the root, e.g. {"TMP", "X.TXT"}
  std::string text;  ///< the full name, e.g. "C:\TMP\X.TXT"
};

/// Makes `name` a full name. With `wildcards`, `*` and `?` are allowed in the
/// last component (for deleting); else they refuse the name with error 64.
FullName MakeFullName(std::string_view name, bool wildcards);

}  // namespace kal
