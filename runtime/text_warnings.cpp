/*
 * Collects what text conversions did not carry over faithfully and turns it into messages on
 * standard error. Findings go through NoteTextFindings into the shared list Noted, keyed by the
 * name as it will be displayed, and stay there until WriteTextWarnings formats them, writes them
 * and empties the list. It therefore has to run after the conversions whose findings it should
 * report. ReportFileError bypasses the list and writes its line at once.
 */
#include "runtime/text_warnings.h"

#include <algorithm>
#include <string>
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

/// `code` in upper-case hexadecimal, at least four digits.
std::string HexDigits(unsigned code) {
  // Digits are taken from the low end and put in front, so the loop goes on until the value is
  // used up and four digits stand: 0xE9 gives "00E9", 0 gives "0000", and 0x1F600 gives "1F600".
  std::string digits;
  for (; code != 0 || digits.size() < 4; code >>= 4)
    digits.insert(0, 1, "0123456789ABCDEF"[code & 0xF]);
  return digits;
}

/// The name of a file as the lines show it: a drive file by its DOS name,
/// with the host's own name beside it where that is another; a host file by
/// its path, shown safely.
std::string Shown(std::string_view spelled, NameSpelling spelling, std::string_view hostName) {
  if (spelling == NameSpelling::kHost) {
    return spelled == "-" ? platform::HostText("standard input") : platform::ShownName(spelled);
  }
  // The UTF-8 form is kept apart from the displayed one because the comparison with the host name
  // below is made on it, before any change to the locale's character set.
  const std::string dosName = platform::Cp437ToUtf8(spelled);
  std::string shown = platform::InLocaleCharset(dosName);
  // Without a backslash rfind returns npos, and adding 1 wraps to 0, so the whole name is taken;
  // for "C:\A.TXT" it returns 2 and the view starts at 3, "A.TXT". The view points into dosName,
  // which must outlive it.
  const std::string_view ownName =
      std::string_view(dosName).substr(std::min(dosName.rfind('\\') + 1, dosName.size()));
  // The comparison is exact, case included: a host name "a.txt" is shown beside "C:\A.TXT".
  if (!hostName.empty() && hostName != ownName) shown += " (" + platform::ShownName(hostName) + ")";
  return shown;
}

}  // namespace

void NoteTextFindings(std::string_view spelled, NameSpelling spelling, const TextFindings& findings,
                      std::string_view hostName) {
  const std::string name = Shown(spelled, spelling, hostName);
  const auto same = std::find_if(Noted.begin(), Noted.end(),
                                 [&](const auto& noted) { return noted.first == name; });
  if (same != Noted.end()) {
    // Replaced even when the new findings are empty, so that a clean second conversion silences
    // the earlier warning. The entry keeps its place in the list, and WriteTextWarnings writes
    // nothing for it.
    same->second = findings;
  } else if (findings.Any()) {
    Noted.emplace_back(name, findings);
  }
}

std::string TextWarningLine(std::string_view name, const TextFindings& findings) {
  std::string line = "kalmiron: " + std::string(name) + ": ";
  // Stays empty until a first finding is written, so "; " appears only between findings, whichever
  // of them are present.
  std::string separator;
  if (findings.notUtf16) {
    line += findings.windows1252
                ? platform::HostText("not UTF-16 text, copied with its line ends made CR LF")
                : platform::HostText("not UTF-16 text, copied as it is less its NUL and LF bytes");
    separator = "; ";
  }
  if (findings.beyondLatin1 != 0) {
    line += separator;
    const std::string count = std::to_string(findings.beyondLatin1);
    const std::string code = HexDigits(static_cast<unsigned>(findings.firstBeyond));
    const std::string where = std::to_string(findings.firstBeyondLine);
    // The singular text has no count, so it takes two arguments where the plural takes three; each
    // list must follow the order of the %s in its text.
    line += findings.beyondLatin1 == 1
                ? platform::HostText(
                      "1 character beyond U+00FF came out as other bytes: U+%s in line %s "
                      "(--windows-1252 writes it as Windows does)",
                      {code, where})
                : platform::HostText(
                      "%s characters beyond U+00FF came out as other bytes, the first U+%s "
                      "in line %s (--windows-1252 writes them as Windows does)",
                      {count, code, where});
    separator = "; ";
  }
  if (findings.missingFrom1252 != 0) {
    line += separator;
    const std::string count = std::to_string(findings.missingFrom1252);
    const std::string code = HexDigits(static_cast<unsigned>(findings.firstMissing));
    const std::string where = std::to_string(findings.firstMissingLine);
    line += findings.missingFrom1252 == 1
                ? platform::HostText(
                      "1 character missing from code page 1252 came out as '?': U+%s in line %s",
                      {code, where})
                : platform::HostText(
                      "%s characters missing from code page 1252 came out as '?', the first "
                      "U+%s in line %s",
                      {count, code, where});
    separator = "; ";
  }
  if (findings.lfOnlyLineEnds) {
    line += separator;
    line += platform::HostText(
        "lines ending in LF without CR were joined (--windows-1252 keeps such lines)");
  }
  return line + "\n";
}

void ReportFileError(std::string_view name, uint16_t code, bool directory) {
  const std::string shown =
      name.empty() ? platform::HostText("standard output") : Shown(name, NameSpelling::kHost, {});
  const std::string number = std::to_string(code);
  std::string reason;
  // Tested before the codes, so a directory is named as such whichever error it raised.
  if (directory) {
    reason = platform::HostText("is a directory (run-time error %s)", {number});
  } else if (code == kFileAlreadyOpen) {
    reason = platform::HostText("is the file the output goes to (run-time error %s)", {number});
  } else if (code == kFileNotFound) {
    reason = platform::HostText("no such file (run-time error %s)", {number});
  } else if (code == kPathFileAccessError || code == kPermissionDenied) {
    reason = platform::HostText("access refused (run-time error %s)", {number});
  } else {
    reason = platform::HostText("conversion stopped by run-time error %s", {number});
  }
  platform::WriteAllBytes(platform::StandardStream::kError,
                          "kalmiron: " + shown + ": " + reason + "\n");
}

std::string TooLongLineWarning(std::string_view name, const TextFindings& findings) {
  std::string line = "kalmiron: " + std::string(name) + ": " +
                     platform::HostText("line %s has %s bytes, more than the 32767 a line can hold",
                                        {std::to_string(findings.tooLongLine),
                                         std::to_string(findings.tooLongBytes)});
  // Since lines ending in LF alone are joined, many short ones can add up to one beyond the limit;
  // this tells the user of the option that keeps them apart.
  if (findings.lfOnlyLineEnds) {
    line += "; " + platform::HostText(
                       "its lines end in LF without CR, which --windows-1252 keeps as lines");
  }
  return line + "\n";
}

void WriteTextWarnings() {
  for (const auto& [name, findings] : Noted) {
    // The two tests are independent: a file may get both lines, one or none. Without this one, a
    // file with only a too long line would get a line with a name and no finding.
    if (findings.Lost())
      platform::WriteAllBytes(platform::StandardStream::kError, TextWarningLine(name, findings));
    if (findings.tooLongLine != 0)
      platform::WriteAllBytes(platform::StandardStream::kError, TooLongLineWarning(name, findings));
  }
  Noted.clear();
}

}  // namespace kal
