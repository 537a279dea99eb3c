#include <iconv.h>
#include <langinfo.h>
#include <libintl.h>
#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/host/cp437.h"
#include "platform/host/host.h"
#include "platform/host/host_text.h"
#include "platform/host/locale_text.h"

namespace kal::platform {
namespace {

constexpr char kDomain[] = "kalmiron";

// The locale the environment names, for its language and character set.
locale_t EnvironmentLocale() {
  static const locale_t environment = [] {
    locale_t named = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    return named != nullptr ? named : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return environment;
}

std::string Codeset() { return nl_langinfo_l(CODESET, EnvironmentLocale()); }

bool IsUtf8(const std::string& codeset) { return codeset == "UTF-8" || codeset == "utf8"; }

/// Whether `path` is a directory.
bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Binds the catalogue once, found relative to the binary so that an install
// into any prefix and a package speak the user's language: <bin>/../share/locale
// of an install, else build/locale of a build tree, else the directory
// configured at build time.
void BindCatalogue() {
  static const bool bound = [] {
    std::setlocale(LC_MESSAGES, "");
    std::string directory = KALMIRON_LOCALE_DIR;
    if (const std::optional<std::string> binary = ExecutableDirectory()) {
      for (const std::string& relative : {*binary + "/../share/locale", *binary + "/locale"}) {
        if (IsDirectory(relative)) {
          directory = relative;
          break;
        }
      }
    }
    bindtextdomain(kDomain, directory.c_str());
    // The catalogue is UTF-8; InLocaleCharset converts, as gettext would not
    // transliterate for a set without umlauts.
    bind_textdomain_codeset(kDomain, "UTF-8");
    return true;
  }();
  (void)bound;
}

}  // namespace

std::string CatalogueText(const char* english) {
  BindCatalogue();
  return dgettext(kDomain, english);
}

/// The set's converter from UTF-8, which fails on a character the set lacks;
/// none for UTF-8 itself, and for ASCII or a set iconv does not know, where
/// only ASCII is taken.
struct LocaleCharset::State {
  bool utf8 = false;
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
};

LocaleCharset::LocaleCharset() : state_(std::make_unique<State>()) {
  const std::string codeset = Codeset();
  state_->utf8 = IsUtf8(codeset);
  if (!state_->utf8 && codeset != "ANSI_X3.4-1968")
    state_->converter = iconv_open(codeset.c_str(), "UTF-8");
}

LocaleCharset::~LocaleCharset() {
  if (state_->converter != reinterpret_cast<iconv_t>(-1)) iconv_close(state_->converter);
}

bool LocaleCharset::Append(char32_t character, std::string_view utf8, std::string& out) {
  if (state_->utf8) {
    out += utf8;
    return true;
  }
  if (state_->converter == reinterpret_cast<iconv_t>(-1)) {
    if (character >= 0x80) return false;
    out += utf8;
    return true;
  }
  char buffer[16];
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* at = buffer;
  std::size_t outLeft = sizeof buffer;
  const std::size_t done = iconv(state_->converter, &in, &inLeft, &at, &outLeft);
  // The shift state, for a set that has one, goes back to its start.
  iconv(state_->converter, nullptr, nullptr, &at, &outLeft);
  if (done == static_cast<std::size_t>(-1) || done != 0 || inLeft != 0) return false;
  out.append(buffer, static_cast<std::size_t>(at - buffer));
  return true;
}

std::string HostReason(int error) {
  BindCatalogue();
  return strerror_l(error, EnvironmentLocale());
}

std::string HostCodeReason(int code) { return HostReason(code); }

std::string InLocaleCharset(std::string_view utf8) {
  const std::string codeset = Codeset();
  if (IsUtf8(codeset)) return std::string(utf8);
  // Plain ASCII gets the stand-ins below, which iconv would give as '?'.
  const iconv_t descriptor = codeset == "ANSI_X3.4-1968"
                                 ? reinterpret_cast<iconv_t>(-1)
                                 : iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
  if (descriptor != reinterpret_cast<iconv_t>(-1)) {
    std::string out;
    std::vector<char> buffer(utf8.size() * 4 + 16);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    while (inLeft > 0) {
      char* at = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t done = iconv(descriptor, &in, &inLeft, &at, &outLeft);
      out.append(buffer.data(), static_cast<std::size_t>(at - buffer.data()));
      if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
        out += '?';  // a byte that is no UTF-8, or a character without stand-in
        ++in;
        --inLeft;
      }
    }
    iconv_close(descriptor);
    return out;
  }
  // A set iconv does not know: ASCII, with close stand-ins for the umlauts.
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const Utf8Step step = DecodeUtf8(utf8.substr(at));
    if (step.kind != Utf8Step::kCharacter) {
      out += '?';
      at += step.length == 0 ? utf8.size() - at : step.length;
      continue;
    }
    const std::optional<uint8_t> code = Cp437CodeOf(step.character);
    out += step.character < 0x80 ? static_cast<char>(step.character)
                                 : (code ? AsciiStandInOf(*code) : '?');
    at += step.length;
  }
  return out;
}

}  // namespace kal::platform
