#pragma once
// The host layer's own messages (the command line's answers, the start
// problems, the lines on standard error) in the user's language, and the one
// way those lines show a host name.

#include <initializer_list>
#include <string>
#include <string_view>

namespace kal::platform {

/// The English message `english` as the locale's message catalogue gives it:
/// German under a German locale, the English text itself otherwise; in the
/// locale's character set. A translation is text, never a format: it is used
/// only when it has the places of the English text (below) and no control
/// character but the line end and the tab, else the English text stands.
std::string HostText(const char* english);

/// HostText with its places filled by the program itself, never by a format
/// function: "%s" takes the next of `values`, "%N$s" value N (from 1), and
/// "%%" is a percent sign. A translation whose places are other than these,
/// or that takes another number of values than the English text, gives the
/// English text. `values` are in the locale's character set already (a host
/// name through ShownName, a reason through HostReason).
std::string HostText(const char* english, std::initializer_list<std::string_view> values);

/// `english` unchanged: marks a message kept in a variable until HostText gets
/// it, so that tools/update-po finds it for the catalogue.
constexpr const char* MarkHostText(const char* english) { return english; }

/// A host name or path (the host's bytes, UTF-8 where they decode) as every
/// line on standard error and every answer of the command line shows it:
/// each character in the locale's character set, and written as "\xHH" per
/// byte what would not show as itself: control characters (0x00-0x1F, 0x7F
/// and U+0080-U+009F), bytes that are no UTF-8, characters the set lacks. A
/// backslash before an "x" is "\x5C" too, so that "\x" and two hex digits
/// always stand for one byte; any other backslash stays as it is, as do the
/// separators of Windows paths. No name can drive the terminal that shows it.
/// A Windows path is shown as its user writes it (UsersPathOf).
std::string ShownName(std::string_view hostBytes);

/// The host's reason for the errno value `error`, in the locale's language.
std::string HostReason(int error);
/// The host's reason for the code a HostFailure carries: HostReason of the
/// errno on POSIX, the system's message for the error code on Windows.
std::string HostCodeReason(int code);

/// UTF-8 text in the locale's character set; a character the set lacks is
/// transliterated (ä as "a" or "ae") or given as '?'.
std::string InLocaleCharset(std::string_view utf8);

}  // namespace kal::platform
