#include "command/interpreter.h"

#include <ctime>
#include <memory>

#include "platform/host/cp437.h"
#include "platform/host/host_console.h"
#include "platform/host/host_text.h"
#include "runtime/control_codes.h"
#include "runtime/dos_pattern.h"
#include "runtime/file_name.h"
#include "runtime/runtime_error.h"

namespace kal::command {
namespace {

using platform::HostCondition;

// The interpreter's messages, code page 437 (\x84 is ä, \x81 is ü). An escape
// ends its literal so that a following letter is not read as a hex digit.
constexpr std::string_view kTextUnknownCommand = "Befehl oder Dateiname nicht gefunden";
constexpr std::string_view kTextPathNotFound = "Pfad nicht gefunden";
constexpr std::string_view kTextFileNotFound = "Datei nicht gefunden";
constexpr std::string_view kTextDirectoryExists = "Verzeichnis existiert bereits";
constexpr std::string_view kTextCannotMakeDirectory = "Verzeichnis kann nicht erstellt werden";
constexpr std::string_view kTextBadFileName =
    "Unzul\x84"
    "ssiger Dateiname";
constexpr std::string_view kTextBadDrive =
    "Ung\x81"
    "ltige Laufwerksangabe";
constexpr std::string_view kTextParameterMissing = "Erforderlicher Parameter fehlt";
constexpr std::string_view kTextTooManyParameters = "Zu viele Parameter";
constexpr std::string_view kTextBadSwitch =
    "Ung\x81"
    "ltiger Schalter - ";
constexpr std::string_view kTextSyntaxError = "Syntaxfehler";
constexpr std::string_view kTextAccessDenied = "Zugriff verweigert";
constexpr std::string_view kTextUsage =
    "Aufruf: kalmiron-command /C Befehlszeile  (DIR [Pfad], MD Pfad, MKDIR Pfad; Umleitung mit > "
    "Datei)\n";

/// The message for a failing host call; empty for kOk.
std::string_view ConditionMessage(HostCondition condition) {
  switch (condition) {
    case HostCondition::kOk:
      return {};
    case HostCondition::kMissingFile:
      return kTextFileNotFound;
    case HostCondition::kMissingPath:
      return kTextPathNotFound;
    case HostCondition::kAccessRefused:
      return kTextAccessDenied;
    case HostCondition::kSharingViolation:
      return "Fehler bei gemeinsamem Zugriff";
    case HostCondition::kDiskFull:
      return "Datentr\x84"
             "ger voll";
    case HostCondition::kNoFreeHandle:
      return "Zu viele Dateien ge\x94"
             "ffnet";
    case HostCondition::kWriteProtected:
      return "Datentr\x84"
             "ger ist schreibgesch\x81"
             "tzt";
    case HostCondition::kUnknownUnit:
      return "Unbekannte Einheit";
    case HostCondition::kNotReady:
      return "Laufwerk nicht bereit";
    case HostCondition::kUnknownMedium:
      return "Unbekannter Datentr\x84"
             "gertyp";
    case HostCondition::kNoMemory:
    case HostCondition::kUnreadableMedium:
    case HostCondition::kWriteFault:
    case HostCondition::kOtherFailure:
      break;
  }
  return "Allgemeiner Fehler";
}

/// Writes all of `bytes` to standard error; false when it refuses them.
bool WriteStandardError(std::string_view bytes) {
  return platform::WriteAllBytes(platform::StandardStream::kError, bytes);
}

/// How the interpreter's texts reach a stream: in code page 437 for the
/// program that runs it (its screen model, a listing file), or in the
/// locale's character set for a person.
enum class Spelling { kCp437, kLocale };

/// Standard output is spelled for a person on a terminal that is not the
/// program's; a file or a pipe gets the listing's bytes as they are.
Spelling OutputSpelling() {
  return platform::StandardOutputIsTerminal() &&
                 !platform::StreamIsStartersTerminal(platform::StandardStream::kOutput)
             ? Spelling::kLocale
             : Spelling::kCp437;
}

/// Standard error, as the program's own lines there, is in the locale's
/// character set, unless it is the program's terminal.
Spelling ErrorSpelling() {
  return platform::StreamIsStartersTerminal(platform::StandardStream::kError) ? Spelling::kCp437
                                                                              : Spelling::kLocale;
}

/// Code page 437 text in `spelling`: for the locale, each code as its glyph
/// in the locale's set (a close stand-in where the set lacks it), the line
/// ends as they are.
std::string Spelled(std::string_view cp437, Spelling spelling) {
  if (spelling == Spelling::kCp437) return std::string(cp437);
  std::string utf8;
  utf8.reserve(cp437.size());
  for (const char c : cp437) {
    if (c == '\r' || c == '\n') {
      utf8 += c;
    } else {
      platform::AppendUtf8(platform::GlyphOf(static_cast<uint8_t>(c)), utf8);
    }
  }
  return platform::InLocaleCharset(utf8);
}

/// A name a person gave, in a message in `spelling`: as given for the
/// program, shown safely for a person.
std::string SpelledName(std::string_view name, Spelling spelling) {
  return spelling == Spelling::kCp437 ? std::string(name) : platform::ShownName(name);
}

/// Where the command's output and messages go: standard output, or the
/// redirection target, in which case messages go to standard error.
class Streams {
 public:
  explicit Streams(platform::FileSystem& files) : files_(files) {}
  /// Creates or empties the target under its DOS name; false after reporting
  /// why it cannot be.
  bool Redirect(const std::string& target);
  /// Writes command output; false after reporting a failing write.
  bool Write(std::string_view bytes);
  /// Writes `message`, the name a person gave (if any) and CR LF where
  /// messages go.
  void Report(std::string_view message, std::string_view name = {});
  /// Closes the target; false after reporting a failure.
  bool Close();
  /// The run-time error number of a failed write or close of the target (61
  /// for a full disk or a size limit, 75 for any other), or 0.
  int OutputError() const { return outputError_; }

 private:
  /// Reports a failed write or close of the target and notes its number.
  void TargetFailed(HostCondition condition);

  platform::FileSystem& files_;
  bool redirected_ = false;  ///< the command line had "> file"
  const Spelling output_ = OutputSpelling();
  const Spelling error_ = ErrorSpelling();
  std::unique_ptr<platform::OpenFile> file_;  ///< the open target
  int outputError_ = 0;                       ///< see OutputError
};

/// A DOS name made full and found on the host, or the message that refuses it.
struct Located {
  DosPath full;
  platform::HostLocation where;
  std::string_view problem;  ///< empty when the name can be used
};

/// True for the drive root ("C:\").
bool IsRoot(const DosPath& full) { return full.target == PathTarget::kRoot; }

/// Finds the parsed name `full`; with `creating`, a missing last component
/// that could not be made is refused too.
Located Locate(platform::FileSystem& files, DosPath full, bool creating) {
  Located found;
  found.full = std::move(full);
  if (found.full.Refused()) {
    found.problem = found.full.target == PathTarget::kOtherDrive ? kTextBadDrive : kTextBadFileName;
    return found;
  }
  found.where = files.Resolve(found.full, platform::EntryFacts::kAttributes);
  found.problem = ConditionMessage(found.where.condition);
  if (found.problem.empty() && creating && !found.where.exists() && !found.where.creatable) {
    found.problem = kTextBadFileName;
  }
  return found;
}

bool Streams::Redirect(const std::string& target) {
  redirected_ = true;
  const Located found = Locate(files_, MakeDosPath(target, NameUse::kFile), true);
  if (!found.problem.empty()) {
    Report(found.problem);
    return false;
  }
  if (found.where.entry && found.where.entry->directory) {
    Report(kTextAccessDenied);
    return false;
  }
  // A new target is created and kept open, so nothing else comes under its
  // name between the two and it is not opened again.
  platform::HostFailure failure;
  file_ = files_.Open(found.where.hostPath,
                      found.where.exists() ? platform::Access::kWrite : platform::Access::kCreate,
                      &failure);
  HostCondition condition = failure.condition;
  if (condition == HostCondition::kOk) condition = file_->Truncate();
  if (condition != HostCondition::kOk) {
    Report(ConditionMessage(condition));
    return false;
  }
  return true;
}

bool Streams::Write(std::string_view bytes) {
  if (!redirected_) return platform::WriteStandardOutput(Spelled(bytes, output_));
  const HostCondition condition = file_->Write(bytes.data(), bytes.size()).condition;
  if (condition == HostCondition::kOk) return true;
  TargetFailed(condition);
  return false;
}

void Streams::TargetFailed(HostCondition condition) {
  Report(ConditionMessage(condition));
  outputError_ = condition == HostCondition::kDiskFull ? kDiskFull : kPathFileAccessError;
}

void Streams::Report(std::string_view message, std::string_view name) {
  const Spelling spelling = redirected_ ? error_ : output_;
  const std::string line =
      Spelled(message, spelling) + SpelledName(name, spelling) + std::string(kCrLf);
  if (redirected_) {
    WriteStandardError(line);
  } else {
    platform::WriteStandardOutput(line);
  }
}

bool Streams::Close() {
  if (!file_) return true;
  const HostCondition condition = file_->Close();
  if (condition == HostCondition::kOk) return true;
  TargetFailed(condition);
  return false;
}

/// `text` with blanks in front up to `width` bytes.
std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

/// The last two decimal digits of `value`, with a leading zero.
std::string TwoDigits(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

/// The listing text is written out in pieces of about this size, so that a
/// directory of any size is listed in little memory.
constexpr std::size_t kListingPiece = 64 * 1024;

/// The pattern that the last component of the DIR path `name`, parsed as
/// `full`, is, as the classic DIR took one: `*` and `?` as in every DOS
/// pattern, and one without a dot for any extension ("*" is "*.*"); nothing
/// for a plain name.
std::optional<NamePlaces> DirectoryPattern(std::string_view name, const DosPath& full) {
  if (full.target != PathTarget::kPattern) return std::nullopt;
  const std::string& last = full.components.back();
  // As written: the full name drops a dot that ends a name ("*." is only
  // the names without an extension).
  const std::string_view written = name.substr(name.find_last_of("\\/:") + 1);
  return PlacesOf(written.find('.') == std::string_view::npos ? last + ".*" : last);
}

/// Whether "." or ".." (`dots` dots) matches `pattern`: in the places of a
/// directory entry they are the dots and blanks.
bool DotEntryMatches(const NamePlaces& pattern, std::size_t dots) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != (i < dots ? '.' : ' ')) return false;
  }
  return true;
}

/// DIR [path]: lists a directory, the one entry a file name names, or the
/// entries of a directory that a pattern in the last component matches.
bool RunDirectory(platform::FileSystem& files, const std::vector<std::string>& arguments,
                  Streams& streams) {
  if (arguments.size() > 1) {
    streams.Report(kTextTooManyParameters);
    return false;
  }
  const std::string name = arguments.empty() ? "\\" : arguments.front();
  if (name.front() == '/') {
    streams.Report(kTextBadSwitch, name);
    return false;
  }
  // Parsed once: a name without wildcards is parsed as a plain name would be.
  const DosPath full = MakeDosPath(name, NameUse::kPattern);
  const std::optional<NamePlaces> pattern = DirectoryPattern(name, full);
  const Located found = Locate(files, pattern ? ParentOf(full) : full, false);
  if (!found.problem.empty()) {
    streams.Report(found.problem);
    return false;
  }
  if (!found.where.entry) {
    streams.Report(kTextFileNotFound);
    return false;
  }
  if (pattern && !found.where.entry->directory) {
    streams.Report(kTextPathNotFound);
    return false;
  }

  if (!found.where.entry->directory) {
    ListingText text(ParentOf(found.full).text);
    text.AddEntry(*found.where.entry);
    text.AddSummary(files.FreeBytes(platform::HostDirectoryOf(found.where.hostPath)));
    return streams.Write(text.Text());
  }
  // The free space as it is before any of the listing is written.
  const uint64_t freeBytes = files.FreeBytes(found.where.hostPath);
  ListingText text(found.full.text);
  if (!IsRoot(found.full)) {
    // A subdirectory shows itself and its parent, as a DOS directory holds them.
    platform::DosEntry self = *found.where.entry;
    for (const std::size_t dots : {std::size_t{1}, std::size_t{2}}) {
      if (pattern && !DotEntryMatches(*pattern, dots)) continue;
      self.dosName = std::string(dots, '.');
      text.AddEntry(self);
    }
  }
  bool written = true;
  const auto visible = [&](std::string_view dosName, bool hidden) {
    return !hidden && (!pattern || MatchesPattern(*pattern, dosName));
  };
  const auto add = [&](const platform::DosEntry& entry) {
    text.AddEntry(entry);
    if (text.Text().size() < kListingPiece) return true;
    written = streams.Write(text.Text());
    text.Clear();
    return written;
  };
  HostCondition failure = HostCondition::kOk;
  if (!files.Visit(found.where.hostPath, visible, add, &failure)) {
    streams.Report(ConditionMessage(failure));
    return false;
  }
  if (!written) return false;
  if (text.Empty() && pattern) {
    // The heading, then the word that nothing matched, as the classic DIR said it.
    if (!streams.Write(text.Text())) return false;
    streams.Report(kTextFileNotFound);
    return false;
  }
  text.AddSummary(freeBytes);
  return streams.Write(text.Text());
}

/// MD path: creates the directory under its DOS name.
bool RunMakeDirectory(platform::FileSystem& files, const std::vector<std::string>& arguments,
                      Streams& streams) {
  if (arguments.empty()) {
    streams.Report(kTextParameterMissing);
    return false;
  }
  if (arguments.size() > 1) {
    streams.Report(kTextTooManyParameters);
    return false;
  }
  const Located found = Locate(files, MakeDosPath(arguments.front(), NameUse::kFile), true);
  if (!found.problem.empty()) {
    streams.Report(found.problem);
    return false;
  }
  if (found.where.entry) {
    streams.Report(found.where.entry->directory ? kTextDirectoryExists : kTextCannotMakeDirectory);
    return false;
  }
  const HostCondition condition = files.MakeDirectory(found.where);
  if (condition != HostCondition::kOk) {
    streams.Report(ConditionMessage(condition));
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> CommandLineOfArguments(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) {
    if (!joined.empty()) joined += ' ';
    joined += argument;
  }
  const std::size_t start = joined.find_first_not_of(" \t");
  if (start == std::string::npos || joined.size() - start < 2 || joined[start] != '/' ||
      (joined[start + 1] != 'C' && joined[start + 1] != 'c')) {
    return std::nullopt;
  }
  return joined.substr(start + 2);
}

ParsedLine ParseCommandLine(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  std::vector<std::string> words;
  CommandLine line;
  bool targetDue = false;
  for (std::size_t i = 0; i < text.size();) {
    if (kBlanks.find(text[i]) != std::string_view::npos) {
      ++i;
    } else if (text[i] == '>') {
      if (targetDue || line.redirection) return {std::nullopt, kTextSyntaxError};
      targetDue = true;
      ++i;
    } else {
      const std::size_t end = std::min(text.find_first_of(" \t>", i), text.size());
      std::string word(text.substr(i, end - i));
      if (targetDue) {
        line.redirection = std::move(word);
        targetDue = false;
      } else {
        words.push_back(std::move(word));
      }
      i = end;
    }
  }
  if (targetDue) return {std::nullopt, kTextSyntaxError};
  if (!words.empty()) {
    line.verb = platform::UpperCaseLetters(words.front());
    line.arguments.assign(words.begin() + 1, words.end());
  }
  return {std::move(line), {}};
}

std::string WithThousands(uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, '.');
  return digits;
}

std::string FormatEntryLine(const platform::DosEntry& entry) {
  // "." and ".." are names of their own; any other name splits at its dot.
  const std::string& name = entry.dosName;
  const std::size_t dot = !name.empty() && name.front() == '.' ? std::string::npos : name.find('.');
  std::string line = name.substr(0, dot);
  line.resize(std::max(line.size(), kBaseNameLength), ' ');
  line += ' ';
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  extension.resize(std::max(extension.size(), kExtensionLength), ' ');
  line += extension;
  // The field after the extension always starts with a blank, so nothing that
  // follows can be taken for part of the extension.
  line += entry.directory ? std::string(" <DIR>        ")
                          : " " + RightAligned(WithThousands(entry.size), 13);

  std::tm local{};
  if (localtime_r(&entry.modified, &local) == nullptr) local = std::tm{};
  line += ' ';
  line += TwoDigits(local.tm_mday) + '.' + TwoDigits(local.tm_mon + 1) + '.' +
          TwoDigits(local.tm_year % 100);
  line += "  ";
  line += TwoDigits(local.tm_hour) + ':' + TwoDigits(local.tm_min);
  return line;
}

// The heading (for C:\TMP, which names no .TXT) and the summary lines hold
// neither " txt" nor ".txt", so a scan for such names finds them only in the
// entry lines, where the extension stands in columns 10-12.
ListingText::ListingText(std::string_view directory) {
  AddLine(
      " Datentr\x84"
      "ger in Laufwerk C: hat keine Bezeichnung");
  AddLine("");
  AddLine(std::string(" Verzeichnis von ") + std::string(directory));
  AddLine("");
}

void ListingText::AddEntry(const platform::DosEntry& entry) {
  AddLine(FormatEntryLine(entry));
  if (entry.directory) {
    ++directories_;
  } else {
    ++files_;
    bytes_ += entry.size;
  }
}

void ListingText::AddSummary(uint64_t freeBytes) {
  AddLine(RightAligned(std::to_string(files_), 5) + " Datei(en) " +
          RightAligned(WithThousands(bytes_), 20) + " Byte");
  AddLine(RightAligned(std::to_string(directories_), 5) + " Verzeichnis(se) " +
          RightAligned(WithThousands(freeBytes), 14) + " Byte frei");
}

void ListingText::AddLine(std::string_view line) {
  text_ += line;
  text_ += kCrLf;
}

int RunInterpreter(platform::FileSystem& files, const std::vector<std::string>& arguments) {
  const std::optional<std::string> text = CommandLineOfArguments(arguments);
  if (!text) {
    WriteStandardError(Spelled(kTextUsage, ErrorSpelling()));
    return 1;
  }
  Streams streams(files);
  const ParsedLine parsed = ParseCommandLine(*text);
  if (!parsed.line) {
    streams.Report(parsed.problem);
    return 1;
  }
  const CommandLine& line = *parsed.line;
  if (line.verb.empty() && !line.redirection) return 0;

  std::string problem;
  if (!platform::StartDrive(&problem)) {
    WriteStandardError("kalmiron-command: " + problem + "\n");
    return 1;
  }
  // The target exists before the command runs, so a listing shows it too.
  if (line.redirection && !streams.Redirect(*line.redirection)) return 1;
  bool done = true;
  if (line.verb == "DIR") {
    done = RunDirectory(files, line.arguments, streams);
  } else if (line.verb == "MD" || line.verb == "MKDIR") {
    done = RunMakeDirectory(files, line.arguments, streams);
  } else if (!line.verb.empty()) {
    streams.Report(kTextUnknownCommand);
    done = false;
  }
  const bool closed = streams.Close();
  // A listing that did not reach its file whole is told apart from a command
  // that failed: the caller must not take what the file holds.
  if (streams.OutputError() != 0) return streams.OutputError();
  return closed && done ? 0 : 1;
}

}  // namespace kal::command
