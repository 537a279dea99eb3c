#pragma once
// What each host's side of host_text gives its common part: the catalogue's
// text for a message, and the locale's bytes for one character.

#include <memory>
#include <string>
#include <string_view>

namespace kal::platform {

/// The catalogue's translation of `english` for the user's language, as
/// UTF-8, or `english` itself when there is none.
std::string CatalogueText(const char* english);

/// The locale's character set, one character at a time.
class LocaleCharset {
 public:
  LocaleCharset();
  LocaleCharset(const LocaleCharset&) = delete;
  LocaleCharset& operator=(const LocaleCharset&) = delete;
  ~LocaleCharset();
  /// Appends to `out` the locale's bytes for the character whose UTF-8 bytes
  /// are `utf8` (`character` decoded); false, with nothing appended, when the
  /// set lacks it.
  bool Append(char32_t character, std::string_view utf8, std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kal::platform
