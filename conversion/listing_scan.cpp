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
  const ByteString blank(" ");
  bool shortForm = true;
  int p = 0;
  {
    const ByteString lower = LowerCase(line);
    p = Find(1, lower, ByteString(" txt"));
    if (p == 0) {
      shortForm = false;
      p = Find(1, lower, ByteString(".txt"));
      if (p == 0) return std::nullopt;
    }
  }

  // End test: the pattern ends the line or a blank follows it.
  const bool endPassed = p + 3 >= length || Equals(Substring(line, p + 4, 1), blank);

  // Name start: the line's start or a blank before it, at most 8 bytes in
  // front of the pattern.
  int nameStart = 0;
  for (int o = p - 1; o >= p - 8; --o) {
    if (o == 1 || Equals(Substring(line, o - 1, 1), blank)) {
      nameStart = o;
      break;
    }
  }
  if (!endPassed || nameStart == 0) return std::nullopt;

  if (!shortForm) return Substring(line, nameStart, p - nameStart + 4);

  // Short form: the non-blank bytes of the 8 columns in front of the blank,
  // whatever word they belong to, then the extension in upper case.
  const ByteString window = Substring(line, p - 8, 12);
  ByteString name;
  for (int i = 1; i <= Length(window); ++i) {
    ByteString byte = Substring(window, i, 1);
    if (!Equals(byte, blank)) name = Concat(name, byte);
  }
  name = LeftPart(name, Length(name) - 3);
  return Concat(name, ByteString(".TXT"));
}

void ScanListing() {
  RunCommand(ByteString(kListCommand));
  OpenChannel(ByteString(kListingFile), kReadChannel, ChannelMode::Input);
  OpenChannel(ByteString(kNameListFile), kWriteChannel, ChannelMode::Output);
  while (!AtEnd(kReadChannel)) {
    const ByteString line = ReadLine(kReadChannel);
    if (const std::optional<ByteString> name = ExamineListingLine(line)) {
      WriteLine(kWriteChannel, *name);
    }
  }
  CloseChannels({kReadChannel, kWriteChannel});
  DeleteFile(ByteString(kListingFile));
}

}  // namespace kal
