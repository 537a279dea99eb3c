/*
 * Builds the text for standard error from two independent parts, the report and the noted host
 * cause, each under the same prefix; when neither applies the result is empty.
 */
#include "runtime/error_lines.h"

#include "platform/host/cp437.h"
#include "platform/host/host_cause.h"
#include "platform/host/host_console.h"
#include "platform/host/host_text.h"

namespace kal {
namespace {

std::string CauseLine(const platform::HostCause& cause) {
  const std::string reason = platform::CauseReason(cause);
  const std::string path = platform::ShownName(cause.path);
  switch (cause.kind) {
    case platform::HostCause::kInterpreter:
      return platform::HostText("the command interpreter %s could not be started: %s",
                                {path, reason});
    case platform::HostCause::kBundledInterpreter:
      return platform::HostText("the bundled command interpreter %s could not be reached: %s",
                                {path, reason});
    case platform::HostCause::kMissingDirectory:
      return platform::HostText("the directory %s does not exist", {path});
    case platform::HostCause::kUnreadableEntry:
      // An unreadable entry takes the general wording after the switch, as would a kind without a
      // case here.
      break;
  }
  return platform::HostText("%s cannot be read: %s", {path, reason});
}

}  // namespace

std::string ErrorLinesFor(std::string_view bytes) {
  std::string lines;
  if (!platform::StandardOutputIsTerminal() && !platform::StandardErrorIsStandardOutput()) {
    std::string report;
    for (const char c : bytes) {
      // Line-end bytes are dropped, not replaced by a blank, so the report stays one line but the
      // text around a break is joined.
      if (c != '\r' && c != '\n') report += c;
    }
    lines += "kalmiron: " + platform::InLocaleCharset(platform::Cp437ToUtf8(report)) + "\n";
  }
  // This stands outside the stream test above, so a noted cause is given on a terminal too.
  if (const std::optional<platform::HostCause> cause = platform::TakeHostCause()) {
    lines += "kalmiron: " + CauseLine(*cause) + "\n";
  }
  return lines;
}

}  // namespace kal
