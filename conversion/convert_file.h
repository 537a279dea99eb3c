#pragma once
// Converting one UTF-16 text file of C:\TMP into a single-byte file of the same
// name in C:\TMP\ANSI.

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/byte_string.h"
#include "runtime/text_warnings.h"

namespace kal {

/// Lines read so far from the file being converted.
extern int32_t LineCount;

/// Which bytes a conversion writes, chosen by its caller.
enum class ConversionMode {
  kDefault,      ///< those the program has always written, byte for byte
  kWindows1252,  ///< those Windows writes in code page 1252 (conversion/windows_1252.h)
};

/// Converts "C:\tmp\" + name into "C:\tmp\ANSI\" + name on channels 1 and 2 by
/// `mode`, showing the running line count at row 16, column 28 (by
/// kWindows1252, after each block read). The input is read without the end
/// mark, so a byte 0x1A is converted like any other. What the text of the
/// file lost, noted for the end of the run.
void ConvertFile(const ByteString& name, ConversionMode mode);
/// ConvertFile by the default conversion.
void ConvertFile(const ByteString& name);

/// Converts the host file at `hostPath` (any host path; empty for standard
/// input) onto channel 2 as ConvertFile converts a file of C:\TMP by `mode`:
/// the same bytes, with no screen and no line count shown. Channel 2 is open
/// for Output, or `openOutput` opens it once the input is open.
void ConvertHostFile(const std::string& hostPath, ConversionMode mode,
                     const std::function<void()>& openOutput = {});

/// What the text of the file converted last lost; also of one whose
/// conversion a line too long for the line limit ended, with that line; by
/// kWindows1252, with the characters written as '?'
/// (TextFindings::missingFrom1252).
TextFindings ConvertedFileFindings();

}  // namespace kal
