#include "runtime/text_warnings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/host/cp437.h"
#include "platform/host/host_console.h"
#include "platform/host/host_text.h"
#include "runtime/runtime_error.h"

namespace kal {
namespace {

/// The files noted, with what was found in each.
std::vector<std::pair<std::string, TextFindings>> Noted;

/// `format` (a message through HostText) with its printf arguments filled in.
template <typename... Arguments>
std::string Filled(const std::string& format, Arguments... arguments) {
  std::string text(256, '\0');
  const int size = std::snprintf(text.data(), text.size(), format.c_str(), arguments...);
  text.resize(size < 0 ? 0 : std::min(static_cast<std::size_t>(size), text.size() - 1));
  return text;
}

/// The name of a file as the lines show it.
std::string Shown(std::string_view spelled, NameSpelling spelling) {
  if (spelling == NameSpelling::kDrive) return platform::Cp437ToUtf8(spelled);
  if (spelled == "-") return platform::HostText("standard input");
  return std::string(spelled);
}

}  // namespace

void NoteTextFindings(std::string_view spelled, NameSpelling spelling,
                      const TextFindings& findings) {
  const std::string name = Shown(spelled, spelling);
  const auto same = std::find_if(Noted.begin(), Noted.end(),
                                 [&](const auto& noted) { return noted.first == name; });
  if (same != Noted.end()) {
    same->second = findings;
  } else if (findings.Any()) {
    Noted.emplace_back(name, findings);
  }
}

std::string TextWarningLine(std::string_view name, const TextFindings& findings) {
  std::string line = "kalmiron: " + std::string(name) + ": ";
  std::string separator;
  if (findings.notUtf16) {
    line += findings.windows1252
                ? platform::HostText("not UTF-16 text, copied with its line ends made CR LF")
                : platform::HostText("not UTF-16 text, copied as it is less its NUL and LF bytes");
    separator = "; ";
  }
  if (findings.beyondLatin1 != 0) {
    line += separator;
    const auto count = static_cast<unsigned long long>(findings.beyondLatin1);
    const auto code = static_cast<unsigned>(findings.firstBeyond);
    const auto where = static_cast<unsigned long long>(findings.firstBeyondLine);
    line += count == 1 ? Filled(platform::HostText("1 character beyond U+00FF came out as other "
                                                   "bytes: U+%04X in line %llu (--windows-1252 "
                                                   "writes it as Windows does)"),
                                code, where)
                       : Filled(platform::HostText("%llu characters beyond U+00FF came out as "
                                                   "other bytes, the first U+%04X in line %llu "
                                                   "(--windows-1252 writes them as Windows does)"),
                                count, code, where);
    separator = "; ";
  }
  if (findings.missingFrom1252 != 0) {
    line += separator;
    const auto count = static_cast<unsigned long long>(findings.missingFrom1252);
    const auto code = static_cast<unsigned>(findings.firstMissing);
    const auto where = static_cast<unsigned long long>(findings.firstMissingLine);
    line += count == 1
                ? Filled(platform::HostText("1 character missing from code page 1252 came "
                                            "out as '?': U+%04X in line %llu"),
                         code, where)
                : Filled(platform::HostText("%llu characters missing from code page 1252 "
                                            "came out as '?', the first U+%04X in line %llu"),
                         count, code, where);
    separator = "; ";
  }
  if (findings.lfOnlyLineEnds) {
    line += separator;
    line += platform::HostText(
        "lines ending in LF without CR were joined (--windows-1252 keeps such lines)");
  }
  return line + "\n";
}

void ReportFileError(std::string_view name, uint16_t code) {
  const std::string shown =
      name.empty() ? platform::HostText("standard output") : Shown(name, NameSpelling::kHost);
  const unsigned number = code;
  std::string reason;
  if (code == kFileNotFound) {
    reason = Filled(platform::HostText("no such file (run-time error %u)"), number);
  } else if (code == kPathFileAccessError || code == kPermissionDenied) {
    reason = Filled(platform::HostText("access refused (run-time error %u)"), number);
  } else {
    reason = Filled(platform::HostText("conversion stopped by run-time error %u"), number);
  }
  platform::WriteAllBytes(STDERR_FILENO, "kalmiron: " + shown + ": " + reason + "\n");
}

void WriteTextWarnings() {
  for (const auto& [name, findings] : Noted) {
    if (findings.Any()) platform::WriteAllBytes(STDERR_FILENO, TextWarningLine(name, findings));
  }
  Noted.clear();
}

}  // namespace kal
