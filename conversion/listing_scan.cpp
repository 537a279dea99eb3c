#include "conversion/listing_scan.h"

#include "conversion/work_files.h"
#include "runtime/command.h"
#include "runtime/text_channel.h"

namespace kal {
namespace {

/// The command that writes the listing file.
constexpr std::string_view kListCommand = "dir c:\\tmp > c:\\tmp\\dirlist.tmp";
static_assert(kListCommand.ends_with(kListingFile));

}  // namespace

// The examination works only through the string operations, on the line and
// its lower-case copy, which has the same length, so a position found in the
// copy is the same position in the line.
//
// It takes for granted what the interpreter's listing gives: a short-form line
// has its name in columns 1-8, a blank in column 9 and the extension in
// columns 10-12, so " txt" stands at column 9 or later; neither pattern starts
// at column 1. A line that breaks this makes a Substring start in front of
// column 1, which raises error 5: the window at p - 8 for a blank in columns
// 2-8, the byte at column -1 for a pattern at column 1. The bundled
// interpreter's listing never holds such a line.
std::optional<ByteString> ExamineListingLine(const ByteString& line) {
  const int length = Length(line);
  const ByteString blank(" ", "line: blank");
  bool shortForm = true;
  int p = 0;
  {
    const ByteString lower = LowerCase(line, "line: lower case");
    p = Find(1, lower, ByteString(" txt", "line: short pattern"), "line: find short");
    if (p == 0) {
      shortForm = false;
      p = Find(1, lower, ByteString(".txt", "line: long pattern"), "line: find long");
      if (p == 0) return std::nullopt;
    }
  }

  // End test: the pattern ends the line or a blank follows it.
  const bool endPassed =
      p + 3 >= length || Equals(Substring(line, p + 4, 1, "line: byte after"), blank);

  // Name start: the line's start or a blank before it, at most 8 bytes in
  // front of the pattern.
  int nameStart = 0;
  for (int o = p - 1; o >= p - 8; --o) {
    if (o == 1 || Equals(Substring(line, o - 1, 1, "line: byte before"), blank)) {
      nameStart = o;
      break;
    }
  }
  if (!endPassed || nameStart == 0) return std::nullopt;

  if (!shortForm) return Substring(line, nameStart, p - nameStart + 4, "line: long name");

  // Short form: the non-blank bytes of the 8 columns in front of the blank,
  // whatever word they belong to, then the extension in upper case.
  const ByteString window = Substring(line, p - 8, 12, "line: window");
  ByteString name;
  for (int i = 1; i <= Length(window); ++i) {
    ByteString byte = Substring(window, i, 1, "line: window byte");
    if (!Equals(byte, blank)) name = Concat(name, byte, "line: name byte");
  }
  name = LeftPart(name, Length(name) - 3, "line: name part");
  return Concat(name, ByteString(".TXT", "line: extension"), "line: short name");
}

void ScanListing() {
  RunCommand(ByteString(kListCommand, "scan: list command"), "scan: run list");
  OpenChannel(ByteString(kListingFile, "scan: listing name"), kReadChannel, ChannelMode::Input,
              EndMark::Honoured, "scan: open listing");
  OpenChannel(ByteString(kNameListFile, "scan: name list name"), kWriteChannel, ChannelMode::Output,
              EndMark::Honoured, "scan: open name list");
  while (!AtEnd(kReadChannel, "scan: at end")) {
    const ByteString line = ReadLine(kReadChannel, "scan: read line");
    if (const std::optional<ByteString> name = ExamineListingLine(line)) {
      WriteLine(kWriteChannel, *name, "scan: write name");
    }
  }
  CloseChannels({kReadChannel, kWriteChannel}, "scan: close");
  DeleteFile(ByteString(kListingFile, "scan: delete listing name"), "scan: delete listing");
}

}  // namespace kal
