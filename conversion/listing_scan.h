#pragma once
// Building the name list file from the interpreter's listing of C:\TMP.

#include <optional>

#include "runtime/byte_string.h"

namespace kal {

/// Has the interpreter list C:\TMP into "c:\tmp\dirlist.tmp", writes the name
/// of every .TXT line of it to "c:\tmp\dirtxt.tmp" and deletes the listing.
void ScanListing();

/// The name one listing line yields, or nothing.
std::optional<ByteString> ExamineListingLine(const ByteString& line);

}  // namespace kal
