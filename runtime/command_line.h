#pragma once
// The command line: without arguments the program runs; --help (-h) and
// --version answer and end; --convert [FILE...] converts host files to
// standard output; FILE... converts each into a folder ANSI beside it;
// --windows-1252 before the run, --convert or the files has them write the
// bytes of code page 1252; a word that starts with '-' before "--" and is
// none of these is a usage error. None of them but the run touches a drive.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive/drive_root.h"

namespace kal {

/// What the command line asks for.
struct CommandLineRequest {
  enum Kind { kRun, kHelp, kVersion, kConvert, kFiles, kUsageError };
  Kind kind = kRun;
  std::string unexpected;          ///< for a usage error: the first argument not understood
  std::vector<std::string> files;  ///< for kConvert and kFiles: the host files, in order
  bool windows1252 = false;        ///< --windows-1252 came first: convert for code page 1252
};

/// Reads the program's arguments (without the program name).
CommandLineRequest ReadCommandLine(const std::vector<std::string>& arguments);

/// The usage for --help: what the program does, where drive C: is (`root`)
/// and how to point it elsewhere, the keys and the exit statuses.
std::string HelpText(const platform::DriveRootChoice& root);

/// The name and version for --version, one line.
std::string VersionText();

/// The one line of a usage error for the argument `unexpected`; control
/// bytes in it are shown as '?', so it stays one line.
std::string UsageErrorLine(std::string_view unexpected);

/// Answers a request other than kRun, kConvert and kFiles: the help or the
/// version on standard output (exit status 0, or 1 when standard output
/// refuses it), or the usage error on standard error (2). Returns the exit
/// status; 0 for the requests it does not answer.
int AnswerCommandLine(const CommandLineRequest& request);

/// Writes a problem that keeps the program from starting, as one line on
/// standard error.
void ComplainAtStart(std::string_view problem);

/// Writes the line after a run whose last pass found no file to convert:
/// which host folder C:\TMP is, where the files to convert go.
void TellWhereFilesGo();

/// Writes the closing line of the files named on the command line: how many
/// were converted.
void TellConverted(uint64_t count);

}  // namespace kal
