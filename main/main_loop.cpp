#include "main/main_loop.h"

#include <cstdint>
#include <string_view>

#include "conversion/convert_file.h"
#include "conversion/listing_scan.h"
#include "conversion/work_files.h"
#include "runtime/byte_string.h"
#include "runtime/command.h"
#include "runtime/runtime_error.h"
#include "runtime/start_up.h"
#include "runtime/text_channel.h"
#include "screen/fixed_texts.h"
#include "screen/key_poll.h"
#include "screen/screen.h"

namespace kal {
namespace {

/// Names taken from the name list file in the current pass.
int16_t FileCount = 0;
/// The last name read from the name list file.
ByteString CurrentName;
/// The result of the last key poll.
ByteString KeyText;

/// The command that creates the output directory; its outcome is not looked at.
constexpr std::string_view kMakeOutputDirectory = "MD c:\\tmp\\ANSI";

// The colours of the layout.
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kRed = 4;
constexpr int kLightGrey = 7;
constexpr int kBrightWhite = 15;

/// The key that starts the next pass.
constexpr int kEnterKey = 13;

// Clears the screen and paints title bar, frame, banner and description.
void PaintScreen() {
  SetColors(kBlack, kLightGrey);
  ClearScreen();
  SetColors(kBrightWhite, kRed);
  WriteText(ByteString(kTitleText), ItemEnd::Open);
  const ByteString blank(" ");
  for (int row = 2; row <= 24; ++row) {
    SetPosition(row, 1);
    WriteText(blank, ItemEnd::Open);
    SetPosition(row, 80);
    WriteText(blank, ItemEnd::Open);
  }
  // The bottom row's last cell leaves the print position past the last
  // column, which does not scroll.
  SetPosition(25, 1);
  WriteBlanks(79);
  WriteText(blank, ItemEnd::Open);
  SetColors(kBlack, kLightGrey);
  for (int row = 1; row <= kBannerRowCount; ++row) {
    SetPosition(3 + row, 20);
    WriteText(ByteString(BannerRow(row)), ItemEnd::Closed);
  }
  for (int line = 0; line < 3; ++line) {
    SetPosition(9 + line, 4);
    WriteText(ByteString(kDescriptionLines[line]), ItemEnd::Closed);
  }
}

// Paints over the start of row 12, where the interpreter may have written:
// the frame cell and 30 blanks.
void RepaintRow12() {
  SetColors(std::nullopt, kRed);
  SetPosition(12, 1);
  WriteText(ByteString(" "), ItemEnd::Open);
  SetColors(std::nullopt, kLightGrey);
  WriteBlanks(30);
}

// Converts every file named in the name list file, showing each name and
// blanking the line count before the conversion writes it; then removes the
// name list file.
void ConvertListedFiles() {
  const ByteString nameList(kNameListFile);
  OpenChannel(nameList, kNameListChannel, ChannelMode::Input);
  while (!AtEnd(kNameListChannel)) {
    CurrentName = ReadLine(kNameListChannel);
    FileCount = static_cast<int16_t>(FileCount + 1);  // wraps past 32767 unchecked
    SetPosition(14, 5);
    WriteText(ByteString(kCurrentFileLabel), ItemEnd::Closed);
    SetPosition(14, 29);
    WriteBlanks(12);
    SetPosition(14, 29);
    WriteText(CurrentName, ItemEnd::Closed);
    SetPosition(16, 5);
    WriteText(ByteString(kLineCountLabel), ItemEnd::Closed);
    SetPosition(16, 28);
    WriteBlanks(10);
    ConvertFile(CurrentName);
  }
  CloseChannels({kNameListChannel});
  DeleteFile(nameList);
}

// The bell, the completion line with the file count, and the key prompt.
void ReportCompletion() {
  SoundBell();
  SetPosition(18, 5);
  WriteText(ByteString(kDoneText), ItemEnd::Open);
  WriteInt16(FileCount, ItemEnd::Open);
  WriteText(ByteString(kConvertedText), ItemEnd::Open);
  WriteText(ByteString(kStoredText), ItemEnd::Closed);
  SetPosition(22, 5);
  SetColors(kBrightWhite, kBlue);
  WriteText(ByteString(kKeyPrompt), ItemEnd::Closed);
}

}  // namespace

void MainLoop() {
  do {
    LockWorkDirectory();
    PaintScreen();
    ScanListing();
    FileCount = 0;
    RunCommand(ByteString(kMakeOutputDirectory));
    RepaintRow12();
    ConvertListedFiles();
    ReportCompletion();
    do {
      KeyText = PollKey();
    } while (Length(KeyText) == 0);
  } while (Equals(KeyText, CharString(kEnterKey)));
  ClearScreen();
  StopProgram();
}

}  // namespace kal
