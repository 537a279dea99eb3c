#pragma once
// The lines on standard error, at the end of a run, about files whose text
// did not come out as a user of a UTF-16 to single-byte conversion expects.

#include <cstdint>
#include <string>
#include <string_view>

namespace kal {

/// What the conversion of one file did not do as such a user would expect.
struct TextFindings {
  /// Not UTF-16 text: copied as it is, less its NUL and LF bytes.
  bool notUtf16 = false;
  /// Characters beyond U+00FF, which come out as other bytes.
  uint64_t beyondLatin1 = 0;
  /// The first of them, and the line it is in (from 1).
  char32_t firstBeyond = 0;
  uint64_t firstBeyondLine = 0;
  /// Line ends that are LF without CR: their lines are joined.
  bool lfOnlyLineEnds = false;
  /// The line too long for the line limit that ended the conversion: its
  /// number (from 1; 0 for none) and its bytes as the conversion reads them.
  uint64_t tooLongLine = 0;
  uint64_t tooLongBytes = 0;
  /// Converted for code page 1252 (--windows-1252): its line ends were made
  /// CR LF, and input that is not UTF-16 was copied with only that change.
  bool windows1252 = false;
  /// There: characters that code page 1252 lacks, written as '?'; the first
  /// of them, and the line it is in (from 1).
  uint64_t missingFrom1252 = 0;
  char32_t firstMissing = 0;
  uint64_t firstMissingLine = 0;

  /// Something that the line of TextWarningLine tells.
  bool Lost() const {
    return notUtf16 || beyondLatin1 != 0 || lfOnlyLineEnds || missingFrom1252 != 0;
  }
  bool Any() const { return Lost() || tooLongLine != 0; }
  /// Whether some character did not come out as a single byte of its own.
  bool AnyCharacterChanged() const { return beyondLatin1 != 0 || missingFrom1252 != 0; }
};

/// How the name of a file noted is spelled.
enum class NameSpelling {
  kDrive,  ///< a name of drive C: (code page 437)
  kHost,   ///< a host path, as given; "-" is standard input
};

/// Keeps the findings of the file `spelled` for the end of the run; a later
/// conversion of the same name replaces them, also by none. `hostName` is a
/// drive file's own name on the host, shown beside its DOS name where the two
/// differ; empty when not known.
void NoteTextFindings(std::string_view spelled, NameSpelling spelling, const TextFindings& findings,
                      std::string_view hostName = {});

/// The one line about the file `name` (as shown), with its newline.
std::string TextWarningLine(std::string_view name, const TextFindings& findings);

/// Writes the one line on standard error about the host file `name` ("-"
/// for standard input, empty for standard output) that could not be
/// converted, or not to its end, because of run-time error `code`; a
/// `directory` is said to be one.
void ReportFileError(std::string_view name, uint16_t code, bool directory = false);

/// The one line about the line of the file `name` (as shown) that was too
/// long for the line limit, with its newline.
std::string TooLongLineWarning(std::string_view name, const TextFindings& findings);

/// Writes the lines of each file noted with findings to standard error, in
/// the order the files were first converted, and forgets them.
void WriteTextWarnings();

}  // namespace kal
