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
  /// Converted for code page 1252 (--windows-1252): its line ends were made
  /// CR LF, and input that is not UTF-16 was copied with only that change.
  bool windows1252 = false;
  /// There: characters that code page 1252 lacks, written as '?'; the first
  /// of them, and the line it is in (from 1).
  uint64_t missingFrom1252 = 0;
  char32_t firstMissing = 0;
  uint64_t firstMissingLine = 0;

  bool Any() const {
    return notUtf16 || beyondLatin1 != 0 || lfOnlyLineEnds || missingFrom1252 != 0;
  }
  /// Whether some character did not come out as a single byte of its own.
  bool AnyCharacterChanged() const { return beyondLatin1 != 0 || missingFrom1252 != 0; }
};

/// How the name of a file noted is spelled.
enum class NameSpelling {
  kDrive,  ///< a name of drive C: (code page 437)
  kHost,   ///< a host path, as given; "-" is standard input
};

/// Keeps the findings of the file `spelled` for the end of the run; a later
/// conversion of the same name replaces them, also by none.
void NoteTextFindings(std::string_view spelled, NameSpelling spelling,
                      const TextFindings& findings);

/// The one line about the file `name` (as shown), with its newline.
std::string TextWarningLine(std::string_view name, const TextFindings& findings);

/// Writes the one line on standard error about the host file `name` ("-"
/// for standard input, empty for standard output) that could not be
/// converted, or not to its end, because of run-time error `code`.
void ReportFileError(std::string_view name, uint16_t code);

/// Writes the line of each file noted with findings to standard error, in
/// the order the files were first converted, and forgets them.
void WriteTextWarnings();

}  // namespace kal
