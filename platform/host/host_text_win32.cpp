#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "platform/host/host_text.h"
#include "platform/host/host_win32.h"
#include "platform/host/locale_text.h"
#include "platform/host/windows_catalogue.h"

// Windows has no GNU gettext: the German catalogue is built into the program
// from po/de.po (windows_catalogue.h), and the text is in the code page of the
// console that shows it.

namespace kal::platform {
namespace {

/// The code page that standard error's bytes are shown in: the console's, or
/// the system's ANSI code page when there is no console.
UINT ShownCodePage() {
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetACP();
}

/// What a language setting says: German, English (or the C locale), or
/// nothing the program knows, so that the next setting decides.
enum class Language { kGerman, kEnglish, kUnknown };

Language LanguageOf(std::string_view name) {
  if (name.starts_with("de")) return Language::kGerman;
  if (name.starts_with("en")) return Language::kEnglish;
  return Language::kUnknown;
}

/// Whether the user's language is German: as LANGUAGE (a list, the first it
/// knows deciding), LC_ALL, LC_MESSAGES or LANG say, where they are set, as
/// GNU gettext takes them; otherwise the user's language of the Windows user
/// interface.
bool SpeaksGerman() {
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL=", "LC_MESSAGES=", "LANG="}) {
    locale = EnvironmentEntry(name);
    if (locale && !locale->empty()) break;
    locale.reset();
  }
  // The C locale has no translations, whatever LANGUAGE says.
  if (locale && (*locale == "C" || locale->starts_with("C.") || *locale == "POSIX")) return false;
  if (const std::optional<std::string> list = EnvironmentEntry("LANGUAGE=")) {
    for (std::size_t start = 0; start <= list->size();) {
      const std::size_t end = std::min(list->find(':', start), list->size());
      const Language language = LanguageOf(std::string_view(*list).substr(start, end - start));
      if (language != Language::kUnknown) return language == Language::kGerman;
      start = end + 1;
    }
  }
  if (locale) return LanguageOf(*locale) == Language::kGerman;
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN;
}

/// The 32-bit number at `offset` of a compiled catalogue, little-endian or
/// `bigEndian`, as its first number (0x950412DE) shows; nothing past its end.
std::optional<uint32_t> NumberAt(std::string_view bytes, std::size_t offset, bool bigEndian) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const auto byte =
        static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(bigEndian ? i : 3 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

/// The string that the table entry at `offset` of a catalogue names (its
/// length, then where it starts); nothing when it lies outside.
std::optional<std::string_view> StringAt(std::string_view bytes, std::size_t offset,
                                         bool bigEndian) {
  const std::optional<uint32_t> length = NumberAt(bytes, offset, bigEndian);
  const std::optional<uint32_t> start = NumberAt(bytes, offset + 4, bigEndian);
  if (!length || !start || *start > bytes.size() || bytes.size() - *start < *length)
    return std::nullopt;
  return bytes.substr(*start, *length);
}

/// The translations of a compiled catalogue by their English texts; none
/// when it is not one.
std::map<std::string_view, std::string_view> CatalogueEntries(std::string_view bytes) {
  std::map<std::string_view, std::string_view> entries;
  const std::optional<uint32_t> magic = NumberAt(bytes, 0, false);
  if (!magic || (*magic != 0x950412DE && *magic != 0xDE120495)) return entries;
  const bool bigEndian = *magic == 0xDE120495;
  const std::optional<uint32_t> count = NumberAt(bytes, 8, bigEndian);
  const std::optional<uint32_t> originals = NumberAt(bytes, 12, bigEndian);
  const std::optional<uint32_t> translations = NumberAt(bytes, 16, bigEndian);
  if (!count || !originals || !translations) return entries;
  for (uint32_t i = 0; i < *count; ++i) {
    const std::optional<std::string_view> english =
        StringAt(bytes, *originals + std::size_t{8} * i, bigEndian);
    const std::optional<std::string_view> translated =
        StringAt(bytes, *translations + std::size_t{8} * i, bigEndian);
    if (!english || !translated) return {};
    if (!english->empty()) entries.emplace(*english, *translated);  // "" is the header
  }
  return entries;
}

}  // namespace

std::string CatalogueText(const char* english) {
  static const std::map<std::string_view, std::string_view> german =
      SpeaksGerman() ? CatalogueEntries(GermanCatalogueBytes())
                     : std::map<std::string_view, std::string_view>();
  const auto found = german.find(english);
  return found != german.end() ? std::string(found->second) : std::string(english);
}

/// The code page the characters are written in.
struct LocaleCharset::State {
  UINT codePage = CP_UTF8;
};

LocaleCharset::LocaleCharset() : state_(std::make_unique<State>()) {
  state_->codePage = ShownCodePage();
}

LocaleCharset::~LocaleCharset() = default;

bool LocaleCharset::Append(char32_t /*character*/, std::string_view utf8, std::string& out) {
  if (state_->codePage == CP_UTF8) {
    out += utf8;
    return true;
  }
  const std::wstring wide = WideOf(utf8);
  // No best fit: a character the code page lacks is not shown as another.
  char bytes[8];
  BOOL defaulted = FALSE;
  const int length =
      WideCharToMultiByte(state_->codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                          static_cast<int>(wide.size()), bytes, sizeof bytes, nullptr, &defaulted);
  if (length <= 0 || defaulted) return false;
  out.append(bytes, static_cast<std::size_t>(length));
  return true;
}

std::string HostReason(int error) { return InLocaleCharset(std::strerror(error)); }

std::string HostCodeReason(int code) {
  return InLocaleCharset(WindowsReason(static_cast<DWORD>(code)));
}

std::string InLocaleCharset(std::string_view utf8) {
  const UINT codePage = ShownCodePage();
  if (codePage == CP_UTF8) return std::string(utf8);
  const std::wstring wide = WideOf(utf8);
  if (wide.empty()) return {};
  // Best fit: a character the code page lacks comes as a close one ("a" for
  // "ä" in ASCII) where Windows knows one, else as '?'.
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace kal::platform
