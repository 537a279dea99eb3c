#pragma once
// The call site of a run-time operation, named in the place of a fatal report.

#include <source_location>

namespace kal {

/// Where the program called the operation that failed. Operations take it as a
/// defaulted last argument, so the site is the caller's line.
using CallSite = std::source_location;

}  // namespace kal
