#pragma once
// Converting one UTF-16 text file of C:\TMP into a single-byte file of the same
// name in C:\TMP\ANSI.

#include <cstdint>

#include "runtime/byte_string.h"

namespace kal {

/// Lines read so far from the file being converted.
extern int32_t LineCount;

/// Converts "C:\tmp\" + name into "C:\tmp\ANSI\" + name on channels 1 and 2,
/// showing the running line count at row 16, column 28. The input is read
/// without the end mark, so a byte 0x1A is converted like any other.
void ConvertFile(const ByteString& name);

}  // namespace kal
