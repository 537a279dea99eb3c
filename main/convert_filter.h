#pragma once
// Host files converted without the screen or a drive: to standard output for
// scripts (the filter), or each into a folder ANSI beside it (files named on
// the command line, as a file manager or a drop onto the program gives them).

#include <string>
#include <vector>

#include "conversion/convert_file.h"

namespace kal {

/// Writes to standard output the bytes that a pass writes into C:\TMP\ANSI
/// for each of `files` (host paths; "-" is standard input, and so is no file),
/// one after another, converted by `mode`, and the lines about their text on
/// standard error. A
/// file that cannot be converted gets one line on standard error naming it,
/// and the next one is converted; the bytes of a file up to its error are
/// kept. A failure of standard output ends the run. Returns the exit status:
/// the number of the first run-time error, else 3 when a character could not
/// be written as its own single byte, else 0.
int RunConvertFilter(const std::vector<std::string>& files, ConversionMode mode);

/// Converts each of `files` (host paths) into the folder ANSI beside it,
/// under its own name, converted by `mode`, by the drive's output rules and with the lock on that
/// folder; the lines about their text and one closing line of how many were
/// converted on standard error. A file that cannot be converted gets one line
/// naming it (or its copy, or the folder) and the rest are converted. Returns
/// the exit status as RunConvertFilter does; 1 when another running program
/// holds a folder was the first failure.
int RunNamedFiles(const std::vector<std::string>& files, ConversionMode mode);

}  // namespace kal
