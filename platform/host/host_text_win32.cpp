#include <windows.h>

#include <cstring>

#include "platform/host/host_text.h"
#include "platform/host/host_win32.h"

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

std::string HostText(const char* english) { return InLocaleCharset(english); }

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
