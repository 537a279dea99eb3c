#pragma once
// The bundled command interpreter: "/C" and one command line with DIR, MD (or
// MKDIR) and output redirection "> file", working on drive C: through the
// file system it is given. Its texts are German, code page 437, lines ended by CR LF:
// as they are for the program that runs it (its screen's pseudo-terminal, a
// listing file), in the locale's character set on a person's terminal and on
// standard error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive/file_system.h"

namespace kal::command {

/// A command line taken apart into words.
struct CommandLine {
  std::string verb;                    ///< the command word in upper case; empty for an empty line
  std::vector<std::string> arguments;  ///< the words after it, as written
  std::optional<std::string> redirection;  ///< the target of "> file"
};

/// A command line, or the message that refuses it.
struct ParsedLine {
  std::optional<CommandLine> line;
  std::string_view problem;
};

/// The command line the interpreter was given: its arguments joined with
/// blanks must start with "/C" (any case, blanks before it allowed); the rest
/// is the line. Nothing when /C is missing.
std::optional<std::string> CommandLineOfArguments(const std::vector<std::string>& arguments);

/// Splits a command line at blanks and tabs; ">" (with or without blanks
/// around it) takes the next word as the redirection target. A second ">" or
/// one without a target is a syntax error.
ParsedLine ParseCommandLine(std::string_view text);

/// `value` in decimal with "." between groups of three digits ("1.234.567").
std::string WithThousands(uint64_t value);

/// One entry line, without its line end: the name in columns 1-8, a blank, the
/// extension in columns 10-12, a blank, then "<DIR>" or the size, the date
/// TT.MM.JJ and the time HH:MM in local time.
std::string FormatEntryLine(const platform::DosEntry& entry);

/// What a DIR shows, built as its entries come: the heading with the
/// directory's full name (e.g. "C:\TMP"), the entry lines in order (with "."
/// and ".." for a subdirectory), then the summary with the totals of the
/// entries and the drive's free space; each line ended by CR LF.
class ListingText {
 public:
  explicit ListingText(std::string_view directory);
  void AddEntry(const platform::DosEntry& entry);
  void AddSummary(uint64_t freeBytes);
  /// The text built since the last Clear.
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }
  /// Whether no entry was added.
  bool Empty() const { return files_ + directories_ == 0; }

 private:
  void AddLine(std::string_view line);

  std::string text_;
  uint64_t files_ = 0;
  uint64_t directories_ = 0;
  uint64_t bytes_ = 0;
};

/// Runs the interpreter on its program arguments (without the program name),
/// on drive C: as `files` holds it, and gives the exit status: 0 when the command did its work, 1
/// when it failed and said so, and the run-time error number when writing the redirected output
/// failed: 61 for a full disk or a size limit, 75 otherwise.
int RunInterpreter(platform::FileSystem& files, const std::vector<std::string>& arguments);

}  // namespace kal::command
