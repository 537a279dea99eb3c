#pragma once
// What standard error says about a fatal report, for scripts and for the
// user of a terminal: the report once more and its host cause.

#include <string>
#include <string_view>

namespace kal {

/// The lines on standard error for the report `bytes` (code page 437): the
/// report as one line in the locale's character set when standard output is
/// not a terminal and standard error is another file; then the host's cause
/// of the failure, when one was noted.
std::string ErrorLinesFor(std::string_view bytes);

}  // namespace kal
