#pragma once
// The host layer's own messages (the command line's answers, the start
// problems, the lines on standard error) in the user's language.

#include <initializer_list>
#include <string>
#include <string_view>

namespace kal::platform {

/// The English message `english` as the locale's message catalogue gives it:
/// German under a German locale, the English text itself otherwise; in the
/// locale's character set.
std::string HostText(const char* english);

/// HostText with each "%s" of the message replaced by the next of `values`.
std::string HostText(const char* english, std::initializer_list<std::string_view> values);

/// `english` unchanged: marks a message kept in a variable until HostText gets
/// it, so that tools/update-po finds it for the catalogue.
constexpr const char* MarkHostText(const char* english) { return english; }

/// The host's reason for the errno value `error`, in the locale's language.
std::string HostReason(int error);
/// The host's reason for the code a HostFailure carries: HostReason of the
/// errno on POSIX, the system's message for the error code on Windows.
std::string HostCodeReason(int code);

/// UTF-8 text in the locale's character set; a character the set lacks is
/// transliterated (ä as "a" or "ae") or given as '?'.
std::string InLocaleCharset(std::string_view utf8);

}  // namespace kal::platform
