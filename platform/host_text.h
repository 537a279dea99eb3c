#pragma once
// The host layer's own messages (the command line's answers, the start
// problems, the lines on standard error) in the user's language.

#include <string>

namespace kal::platform {

/// The English message `english` as the locale's message catalogue gives it:
/// German under a German locale, the English text itself otherwise.
std::string HostText(const char* english);

}  // namespace kal::platform
