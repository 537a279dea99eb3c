#pragma once
// The character set in which the terminal sends typed characters beyond
// ASCII: UTF-8, or the set of the locale (ISO-8859-1, KOI8-R, GB18030, ...),
// read through the C library's iconv (POSIX) or the system's code page of
// that name (Windows, whose console itself gives characters, not bytes).

#include <memory>
#include <string>
#include <string_view>

#include "platform/host/cp437.h"

namespace kal::platform {

/// `name` in capitals without '-' and '_', so that "utf8", "UTF-8" and
/// "Utf_8" name one set.
std::string FoldedCharsetName(std::string_view name);

/// How typed bytes beyond ASCII spell characters.
class KeyCharset {
 public:
  /// UTF-8.
  KeyCharset() = default;

  /// The set called `name`, as nl_langinfo(CODESET) and iconv name it. UTF-8,
  /// the plain ASCII of the C locale and a set that iconv does not know are
  /// read as UTF-8: such a locale says nothing of the terminal, and terminals
  /// send UTF-8 nearly everywhere.
  explicit KeyCharset(std::string_view name);

  /// The set of the locale that the environment names (LC_ALL, LC_CTYPE,
  /// LANG); UTF-8 on Windows, where no terminal sends bytes.
  static KeyCharset OfEnvironment();

  /// Decodes the character at the start of `bytes` (not empty) as DecodeUtf8
  /// does for UTF-8: the character and its length, a beginning cut short by
  /// the end of `bytes`, or one invalid byte.
  Utf8Step Decode(std::string_view bytes) const;

 private:
  std::shared_ptr<void> converter_;  ///< iconv from the set to UTF-32LE; none for UTF-8
};

}  // namespace kal::platform
