/*
 * Sorts the program's arguments into a request and answers the kinds that need no run.
 * ReadCommandLine only looks at the words; AnswerCommandLine then writes the help, the version or
 * the usage error and returns the exit status. The text builders return strings and leave the
 * writing to their callers. Problems go to standard error through ComplainAtStart, which both
 * Answer and TellWhereFilesGo use.
 */
#include "runtime/command_line.h"

#include <cstring>

#include "platform/drive/drive.h"
#include "platform/host/host_console.h"
#include "platform/host/host_text.h"
#include "runtime/file_name.h"

namespace kal {
namespace {

/// The directory every pass works in.
constexpr std::string_view kWorkDirectory = "C:\\TMP";

// Shared by HelpText and UsageErrorLine, each of which adds its own line end, so none belongs
// here.
constexpr std::string_view kUsage =
    "kalmiron [--help | --version | [--windows-1252] [--convert [--] [FILE...] | [--] FILE...]]";

/// Writes an answer of the command line to standard output: exit status 0,
/// or 1 when standard output refuses it.
int Answer(const std::string& text) {
  const platform::HostFailure failure =
      platform::WriteBytes(platform::StandardStream::kOutput, text);
  if (failure.condition == platform::HostCondition::kOk) return 0;
  // A write that a stop cut short is no fault of the stream, and has no reason to tell.
  ComplainAtStart(!platform::IsInterruptedWrite(failure)
                      ? platform::HostText("cannot write to standard output: %s",
                                           {platform::HostCodeReason(failure.code)})
                      : platform::HostText("cannot write to standard output"));
  return 1;
}

}  // namespace

// Goes from left to right: the first word picks the kind, and the first word that does not fit
// ends the reading as a usage error naming it.
CommandLineRequest ReadCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  if (arguments.front() == "--windows-1252") {
    // Reads the rest as a command line of its own, then sets the flag: {"--windows-1252",
    // "--convert", "a.txt"} becomes kConvert with the file a.txt and the flag. An empty rest gives
    // kRun. The flag is set whatever kind comes back, a usage error included.
    CommandLineRequest request = ReadCommandLine({arguments.begin() + 1, arguments.end()});
    request.windows1252 = true;
    return request;
  }
  const std::string& first = arguments.front();
  // Builds a fresh request, so files gathered before the bad word are dropped: "x" followed by
  // "--help" yields no files.
  const auto unexpected = [](const std::string& argument) {
    return CommandLineRequest{CommandLineRequest::kUsageError, argument, {}};
  };
  if (first == "--help" || first == "-h" || first == "--version") {
    // These answers stand alone; the second word is the one named, as "x" in {"--version", "x"}.
    if (arguments.size() > 1) return unexpected(arguments[1]);
    return {
        first == "--version" ? CommandLineRequest::kVersion : CommandLineRequest::kHelp, {}, {}};
  }
  CommandLineRequest request;
  // Any other first word means kFiles, even an unknown option such as "-V": the loop starts at
  // that same word and rejects it. Only "--convert" is stepped over.
  request.kind = first == "--convert" ? CommandLineRequest::kConvert : CommandLineRequest::kFiles;
  bool options = true;
  for (auto word = arguments.begin() + (request.kind == CommandLineRequest::kConvert ? 1 : 0);
       word != arguments.end(); ++word) {
    // After "--" every word is a file, so any host name can be given.
    if (options && *word == "--") {
      // Just the first "--" is dropped; a later one is a file name, so {"--", "-x", "--", "-"}
      // gives the files -x, -- and -.
      options = false;
      continue;
    }
    // "-" is the filter's standard input, also after "--" (a file of that
    // name is "./-").
    const bool standardInput = request.kind == CommandLineRequest::kConvert && *word == "-";
    if (options && word->starts_with('-') && !standardInput) return unexpected(*word);
    // No file beside which a copy could go has the empty name.
    if (request.kind == CommandLineRequest::kFiles && word->empty()) return unexpected(*word);
    request.files.push_back(*word);
  }
  // For kFiles the list is empty only after a lone "--", which is then the word reported. kConvert
  // may have no files, which stands for standard input.
  if (request.kind == CommandLineRequest::kFiles && request.files.empty()) return unexpected(first);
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
  // Has to stand between the two fixed parts: the text after it begins with "its TMP directory",
  // meaning the drive described here.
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
      "With FILEs alone, kalmiron converts each into a folder ANSI beside it,\n"
      "under its own name (the folder is made when missing), and says how many\n"
      "it converted; a file manager's \"open with\" does this. A FILE that\n"
      "cannot be read is named on standard error and the others are still\n"
      "converted. After --, every word is a FILE, also one starting with -.\n"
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
      "  3        with --convert or FILEs: a character could not be written as its\n"
      "           own single byte (one beyond U+00FF)\n"
      "  5 to 76  a run-time error: the number of the error reported (5 invalid\n"
      "           function call, 14 out of string space, 53 file not found,\n"
      "           55 file already open, 61 disk full, 75 path/file access error,\n"
      "           76 path not found, ...); with --convert or FILEs, of the first\n"
      "           file named on standard error\n"
      "  255      a report with a special code (the DOS program's start-up checks)\n");
  text += platform::StopStatusHelp();
  return text;
}

std::string VersionText() {
  return platform::HostText("kalmiron %s\n", {KALMIRON_VERSION}) +
         platform::HostText(
             "Copyright (c) 2026 The KALMIRON authors.\n"
             "Free software under the MIT licence: you may use, copy, change and\n"
             "pass it on; it comes without any warranty.\n");
}

std::string UsageErrorLine(std::string_view unexpected) {
  // Makes control bytes visible, a line feed becoming \x0A, so that the line end added below stays
  // the only one.
  const std::string shown = platform::ShownName(unexpected);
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
      platform::WriteAllBytes(platform::StandardStream::kError, UsageErrorLine(request.unexpected));
      return 2;
    // The 0 returned for these kinds is also the status of a help text written in full, so a
    // caller has to go by the kind to know whether work remains.
    case CommandLineRequest::kRun:
    case CommandLineRequest::kConvert:
    case CommandLineRequest::kFiles:
      break;
  }
  return 0;  // a run is not answered here
}

void ComplainAtStart(std::string_view problem) {
  platform::WriteAllBytes(platform::StandardStream::kError,
                          "kalmiron: " + std::string(problem) + "\n");
}

void TellWhereFilesGo() {
  const platform::HostLocation where =
      platform::ResolveDosPath(MakeDosPath(kWorkDirectory, NameUse::kFile).components);
  // When the folder does not exist, the path it would have under the drive root is named instead.
  // The "TMP" here and in the message repeats kWorkDirectory and has to change with it.
  const std::string folder =
      where.exists() ? where.hostPath : platform::JoinHostPath(platform::DriveRoot(), "TMP");
  ComplainAtStart(platform::HostText(
      "no *.TXT file in C:\\TMP, which is the folder %s: put the files to convert there",
      {folder}));
}

// Written for a count of 0 too, and on standard error, so standard output stays free of it.
void TellConverted(uint64_t count) {
  platform::WriteAllBytes(
      platform::StandardStream::kError,
      "kalmiron: " + platform::HostText("%s file(s) converted", {std::to_string(count)}) + "\n");
}

}  // namespace kal
