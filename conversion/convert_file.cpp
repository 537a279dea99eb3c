#include "conversion/convert_file.h"

#include <string>
#include <string_view>

#include "conversion/replace_all.h"
#include "conversion/text_check.h"
#include "conversion/windows_1252.h"
#include "conversion/work_files.h"
#include "runtime/call_site.h"
#include "runtime/control_codes.h"
#include "runtime/runtime_error.h"
#include "runtime/text_channel.h"
#include "runtime/text_warnings.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace kal {

int32_t LineCount = 0;

namespace {

// The current line; it keeps its last value after the file is done.
ByteString Line;

// The check of the file being converted, fed with the blocks its channel reads.
TextCheck Check;

// The line too long for the line limit that ended the conversion of the
// file, told with what the check found.
TextFindings TooLong;

// The conversion for code page 1252 of the file being converted, and whether
// the file converted last was converted so.
Windows1252Conversion For1252;
bool LastFor1252 = false;

// The input is read without the end mark: 0x1A is an ordinary byte of UTF-16
// text (U+001A, U+1A00-U+1AFF, U+xx1A such as U+201A), and honouring it would
// silently drop the rest of the file.
constexpr EndMark kInputEndMark = EndMark::Ignored;

// Forgets what the file before left, so that a file whose conversion never
// starts (its open fails) leaves nothing of its own.
void StartFile(ConversionMode mode) {
  Check = TextCheck();
  TooLong = {};
  For1252.Restart();
  LastFor1252 = mode == ConversionMode::kWindows1252;
}

// Has the check see every block that the read channel reads of the input
// just opened on it.
void WatchInput() {
  WatchBlocks(
      kReadChannel, [](std::string_view block) { Check.Look(block); }, "watch input");
}

// Converts the lines of the read channel onto the write channel, showing the
// running count on the screen for a pass (`kShowCount`).
template <bool kShowCount>
void CopyLines() {
  if (AtEnd(kReadChannel, "at end first")) return;
  ReadLineInto(kReadChannel, Line, LineFeeds::Kept, "read first line");
  LineCount = 1;
  // A byte-order mark is removed from the first line only.
  if (Length(Line) >= 2) {
    const ByteString firstTwo = LeftPart(Line, 2, "first two bytes");
    if (Equals(firstTwo,
               Concat(CharString(255, "mark FF"), CharString(254, "mark FE"), "mark FF FE")) ||
        Equals(firstTwo, Concat(CharString(254, "mark FE second"),
                                CharString(255, "mark FF second"), "mark FE FF"))) {
      Line = RightPart(Line, Length(Line) - 2, "remove mark");
    }
  }
  // The reader drops every NUL byte, so only the LF bytes are left to remove.
  // Removing bytes takes no string space, so a pattern held as a constant
  // behaves exactly as one built around each call, and saves building a
  // string per line.
  ReplaceAll(Line, kLfText, {}, "remove line feeds");
  WriteLine(kWriteChannel, Line, "write first line");
  while (!AtEnd(kReadChannel, "at end")) {
    // Later lines lose their LF bytes as they are read, which is the same:
    // the removal can raise no error, and nothing sees the line before.
    ReadLineInto(kReadChannel, Line, LineFeeds::Removed, "read line");
    // The count wraps silently past the largest 32-bit value.
    LineCount = static_cast<int32_t>(static_cast<uint32_t>(LineCount) + 1u);
    if constexpr (kShowCount) {
      SetPosition(kLineCountField.row, kLineCountField.column, "count position");
      WriteInt32(LineCount, ItemEnd::Closed);
    }
    WriteLine(kWriteChannel, Line, "write line");
  }
}

// CopyLines; a line that its read found too long for a string (error 5) is
// noted with its number and length, measured on to its end.
template <bool kShowCount>
void ConvertLines() {
  try {
    CopyLines<kShowCount>();
  } catch (const RunTimeError& error) {
    const bool first = error.site.position() == CallSite("read first line").position();
    if (error.code == kIllegalFunctionCall &&
        (first || error.site.position() == CallSite("read line").position())) {
      // The read stopped one byte past the longest string.
      TooLong.tooLongLine = first ? 1 : static_cast<uint32_t>(LineCount) + 1ull;
      TooLong.tooLongBytes = static_cast<uint64_t>(kMaxStringLength) + 1 +
                             SkipToLineEnd(kReadChannel, "measure long line");
    }
    throw;
  }
}

// Converts the read channel onto the write channel for code page 1252, block
// by block, showing the lines converted on the screen for a pass
// (`kShowCount`) whenever a block has added to them.
template <bool kShowCount>
void ConvertFor1252() {
  uint64_t shown = 0;
  const auto showCount = [&] {
    if constexpr (kShowCount) {
      if (For1252.Lines() == shown) return;
      shown = For1252.Lines();
      // The count wraps silently past the largest 32-bit value, as a line's.
      LineCount = static_cast<int32_t>(static_cast<uint32_t>(shown));
      SetPosition(kLineCountField.row, kLineCountField.column, "block count position");
      WriteInt32(LineCount, ItemEnd::Closed);
    }
  };
  for (std::string_view block; !(block = ReadBytes(kReadChannel, "read block")).empty();) {
    WriteBytes(kWriteChannel, For1252.Convert(block), "write block");
    showCount();
  }
  WriteBytes(kWriteChannel, For1252.Finish(), "write end");
  showCount();
}

// Converts the input just opened on the read channel by the mode StartFile
// was given.
template <bool kShowCount>
void ConvertInput() {
  if (LastFor1252) {
    ConvertFor1252<kShowCount>();
  } else {
    WatchInput();
    ConvertLines<kShowCount>();
  }
}

}  // namespace

void ConvertFile(const ByteString& name, ConversionMode mode) {
  StartFile(mode);
  OpenChannel(Concat(ByteString("C:\\tmp\\", "input directory"), name, "input name"), kReadChannel,
              ChannelMode::Input, kInputEndMark, "open input");
  const std::string hostName = ChannelHostName(kReadChannel);
  OpenChannel(Concat(ByteString("C:\\tmp\\ANSI\\", "output directory"), name, "output name"),
              kWriteChannel, ChannelMode::Output, EndMark::Honoured, "open output");
  const std::string shown = std::string("C:\\TMP\\").append(name.View());
  try {
    ConvertInput<true>();
  } catch (const RunTimeError&) {
    if (TooLong.tooLongLine != 0)
      NoteTextFindings(shown, NameSpelling::kDrive, ConvertedFileFindings(), hostName);
    throw;
  }
  CloseChannels({kReadChannel, kWriteChannel}, "close");
  NoteTextFindings(shown, NameSpelling::kDrive, ConvertedFileFindings(), hostName);
}

void ConvertFile(const ByteString& name) { ConvertFile(name, ConversionMode::kDefault); }

void ConvertHostFile(const std::string& hostPath, ConversionMode mode,
                     const std::function<void()>& openOutput) {
  StartFile(mode);
  OpenHostChannel(hostPath, kReadChannel, ChannelMode::Input, kInputEndMark, "open host input");
  if (openOutput) openOutput();
  ConvertInput<false>();
  CloseChannels({kReadChannel}, "close host input");
}

TextFindings ConvertedFileFindings() {
  if (LastFor1252) return For1252.Findings();
  TextFindings findings = Check.Findings();
  findings.tooLongLine = TooLong.tooLongLine;
  findings.tooLongBytes = TooLong.tooLongBytes;
  return findings;
}

}  // namespace kal
