#include "runtime/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/host_console.h"
#include "platform/host/host_text.h"

namespace kal {
namespace {

constexpr std::string_view kUsage =
    "kalmiron [--help | --version | [--windows-1252] [--convert [FILE...]]]";

/// Writes an answer of the command line to standard output: exit status 0,
/// or 1 when standard output refuses it.
int Answer(const std::string& text) {
  errno = 0;
  if (platform::WriteStandardOutput(text)) return 0;
  ComplainAtStart(errno != 0 ? platform::HostText("cannot write to standard output: %s",
                                                  {platform::HostReason(errno)})
                             : platform::HostText("cannot write to standard output"));
  return 1;
}

}  // namespace

CommandLineRequest ReadCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  if (arguments.front() == "--windows-1252") {
    CommandLineRequest request = ReadCommandLine({arguments.begin() + 1, arguments.end()});
    request.windows1252 = true;
    return request;
  }
  const std::string& first = arguments.front();
  CommandLineRequest request;
  if (first == "--help" || first == "-h") {
    request.kind = CommandLineRequest::kHelp;
  } else if (first == "--version") {
    request.kind = CommandLineRequest::kVersion;
  } else if (first == "--convert") {
    // Every argument after it is a file, so any host name can be given.
    request.kind = CommandLineRequest::kConvert;
    request.files.assign(arguments.begin() + 1, arguments.end());
    return request;
  } else {
    return {CommandLineRequest::kUsageError, first, {}};
  }
  if (arguments.size() > 1) return {CommandLineRequest::kUsageError, arguments[1], {}};
  return request;
}

std::string HelpText(const platform::DriveRootChoice& root) {
  using platform::HostText;
  std::string text =
      HostText("Usage: %s\n", {kUsage}) +
      HostText(
          "\n"
          "KALMIRON converts every UTF-16 text file C:\\TMP\\*.TXT into a single-byte\n"
          "(Windows-ANSI) text file of the same name in C:\\TMP\\ANSI\\, with a German\n"
          "full-screen progress display.\n"
          "\n");
  text += HostText(
      "With --windows-1252, a pass and --convert write the bytes that Windows itself\n"
      "writes in its code page 1252 (the euro sign as 80, the German quotes as 84\n"
      "and 93), a character that the code page lacks as ?, and every line end as\n"
      "CR LF, with no limit on a line's length.\n"
      "\n");
  text += platform::DriveRootHelp(root);
  text += HostText(
      "Put the files to convert into its TMP directory. COMSPEC, a path on\n"
      "drive C:, names another command interpreter than the bundled one.\n"
      "\n"
      "With --convert, kalmiron is a filter for scripts: it writes to standard\n"
      "output the bytes that a pass would write into C:\\TMP\\ANSI\\ for each\n"
      "FILE (any host path), one after another; no FILE, or -, is standard\n"
      "input. It uses no screen and no drive. For example:\n"
      "  kalmiron --convert export.txt > export-ansi.txt\n"
      "\n"
      "Keys, at the end of each pass:\n"
      "  Enter          convert again\n"
      "  any other key  leave\n"
      "With standard input not a terminal, the keys are its bytes (13 is Enter),\n"
      "and the program ends when it is exhausted.\n"
      "\n"
      "Exit status:\n"
      "  0        normal end\n"
      "  1        drive C: is missing, not a directory, or in use by another kalmiron\n"
      "  2        usage error\n"
      "  5 to 76  a run-time error: the number of the error reported (5 invalid\n"
      "           function call, 14 out of string space, 53 file not found,\n"
      "           55 file already open, 61 disk full, 75 path/file access error,\n"
      "           76 path not found, ...); with --convert, of the file named on\n"
      "           standard error\n"
      "  255      a report with a special code (the DOS program's start-up checks)\n"
      "  128+n    ended by signal n (129 SIGHUP, 130 SIGINT, 143 SIGTERM),\n"
      "           141 when standard output went away\n");
  return text;
}

std::string VersionText() { return platform::HostText("kalmiron %s\n", {KALMIRON_VERSION}); }

std::string UsageErrorLine(std::string_view unexpected) {
  std::string shown(unexpected);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return "kalmiron: " + platform::HostText("unexpected argument '%s'; usage: %s", {shown, kUsage}) +
         "\n";
}

int AnswerCommandLine(const CommandLineRequest& request) {
  switch (request.kind) {
    case CommandLineRequest::kHelp:
      return Answer(HelpText(platform::ChooseDriveRoot()));
    case CommandLineRequest::kVersion:
      return Answer(VersionText());
    case CommandLineRequest::kUsageError:
      platform::WriteAllBytes(STDERR_FILENO, UsageErrorLine(request.unexpected));
      return 2;
    case CommandLineRequest::kRun:
    case CommandLineRequest::kConvert:
      break;
  }
  return 0;  // a run is not answered here
}

void ComplainAtStart(std::string_view problem) {
  platform::WriteAllBytes(STDERR_FILENO, "kalmiron: " + std::string(problem) + "\n");
}

}  // namespace kal
