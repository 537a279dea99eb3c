#pragma once
// The filter for scripts: the converted bytes of host files on standard output.

#include <string>
#include <vector>

#include "conversion/convert_file.h"

namespace kal {

/// Writes to standard output the bytes that a pass writes into C:\TMP\ANSI
/// for each of `files` (host paths; "-" is standard input, and so is no file),
/// one after another, converted by `mode`, and the lines about their text on
/// standard error.
/// Returns the exit status: 0, or the number of the run-time error that
/// stopped it, with one line on standard error naming the file; the bytes of
/// the files before are kept, and those of that file up to the error.
int RunConvertFilter(const std::vector<std::string>& files, ConversionMode mode);

}  // namespace kal
