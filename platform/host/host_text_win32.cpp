#include <windows.h>

#include <cstring>
#include <memory>

#include "platform/host/host_text.h"
#include "platform/host/host_win32.h"
#include "platform/host/locale_text.h"

// Windows has no message catalogues of GNU gettext: the host layer's own
// texts are English there, and the text in the code page of the console that
// shows them.

namespace kal::platform {
namespace {

/// The code page that standard error's bytes are shown in: the console's, or
/// the system's ANSI code page when there is no console.
UINT ShownCodePage() {
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetACP();
}

}  // namespace

std::string CatalogueText(const char* english) { return english; }

/// The code page the characters are written in.
struct LocaleCharset::State {
  UINT codePage = CP_UTF8;
};

LocaleCharset::LocaleCharset() : state_(std::make_unique<State>()) {
  state_->codePage = ShownCodePage();
}

LocaleCharset::~LocaleCharset() = default;

bool LocaleCharset::Append(char32_t character, std::string_view utf8, std::string& out) {
  if (state_->codePage == CP_UTF8) {
    out += utf8;
    return true;
  }
  wchar_t wide[2];
  int size = 1;
  if (character >= 0x10000) {
    wide[0] = static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
    size = 2;
  } else {
    wide[0] = static_cast<wchar_t>(character);
  }
  // No best fit: a character the code page lacks is not shown as another.
  char bytes[8];
  BOOL defaulted = FALSE;
  const int length = WideCharToMultiByte(state_->codePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes,
                                         sizeof bytes, nullptr, &defaulted);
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
