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
#include "screen/layout.h"
#include "screen/screen.h"

namespace kal {

bool LastPassFoundNoFile = false;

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
  SetColors(kBlack, kLightGrey, "paint: screen colours");
  ClearScreen();
  SetColors(kBrightWhite, kRed, "paint: title colours");
  WriteText(ByteString(kTitleText, "paint: title"), ItemEnd::Open);
  const ByteString blank(" ", "paint: frame blank");
  for (int row = kFrameTopRow; row <= kFrameBottomRow; ++row) {
    SetPosition(row, kFrameLeftColumn, "paint: frame left");
    WriteText(blank, ItemEnd::Open);
    SetPosition(row, kFrameRightColumn, "paint: frame right");
    WriteText(blank, ItemEnd::Open);
  }
  // The bottom row's last cell leaves the print position past the last
  // column, which does not scroll.
  SetPosition(kBottomRow, kFrameLeftColumn, "paint: bottom row");
  WriteBlanks(kFrameRightColumn - kFrameLeftColumn);
  WriteText(blank, ItemEnd::Open);
  SetColors(kBlack, kLightGrey, "paint: text colours");
  for (int row = 1; row <= kBannerRowCount; ++row) {
    SetPosition(kBannerPlace.row + row - 1, kBannerPlace.column, "paint: banner position");
    WriteText(ByteString(BannerRow(row), "paint: banner row"), ItemEnd::Closed);
  }
  for (int line = 0; line < kDescriptionLineCount; ++line) {
    SetPosition(kDescriptionPlace.row + line, kDescriptionPlace.column,
                "paint: description position");
    WriteText(ByteString(kDescriptionLines[line], "paint: description line"), ItemEnd::Closed);
  }
}

// Paints over the start of the row where the interpreter may have written:
// the frame cell and the blanks after it.
void RepaintCommandRow() {
  SetColors(std::nullopt, kRed, "row 12: frame colour");
  SetPosition(kCommandRow, kFrameLeftColumn, "row 12: position");
  WriteText(ByteString(" ", "row 12: frame blank"), ItemEnd::Open);
  SetColors(std::nullopt, kLightGrey, "row 12: text colour");
  WriteBlanks(kCommandRowBlanks);
}

// Converts every file named in the name list file by `mode`, showing each
// name and blanking the line count before the conversion writes it; then
// removes the name list file.
void ConvertListedFiles(ConversionMode mode) {
  const ByteString nameList(kNameListFile, "names: list name");
  OpenChannel(nameList, kNameListChannel, ChannelMode::Input, EndMark::Honoured,
              "names: open list");
  while (!AtEnd(kNameListChannel, "names: at end")) {
    CurrentName = ReadLine(kNameListChannel, "names: read name");
    FileCount = static_cast<int16_t>(FileCount + 1);  // wraps past 32767 unchecked
    SetPosition(kCurrentFileLabelPlace.row, kCurrentFileLabelPlace.column, "names: label position");
    WriteText(ByteString(kCurrentFileLabel, "names: label"), ItemEnd::Closed);
    SetPosition(kCurrentFileField.row, kCurrentFileField.column, "names: field position");
    WriteBlanks(kCurrentFileFieldWidth);
    SetPosition(kCurrentFileField.row, kCurrentFileField.column, "names: name position");
    WriteText(CurrentName, ItemEnd::Closed);
    SetPosition(kLineCountLabelPlace.row, kLineCountLabelPlace.column, "names: count position");
    WriteText(ByteString(kLineCountLabel, "names: count label"), ItemEnd::Closed);
    SetPosition(kLineCountField.row, kLineCountField.column, "names: count field position");
    WriteBlanks(kLineCountFieldWidth);
    ConvertFile(CurrentName, mode);
  }
  CloseChannels({kNameListChannel}, "names: close list");
  DeleteFile(nameList, "names: delete list");
}

// The bell, the completion line with the file count, and the key prompt.
void ReportCompletion() {
  SoundBell();
  SetPosition(kDoneLinePlace.row, kDoneLinePlace.column, "done: position");
  WriteText(ByteString(kDoneText, "done: text"), ItemEnd::Open);
  WriteInt16(FileCount, ItemEnd::Open);
  WriteText(ByteString(kConvertedText, "done: converted"), ItemEnd::Open);
  WriteText(ByteString(kStoredText, "done: stored"), ItemEnd::Closed);
  SetPosition(kKeyPromptPlace.row, kKeyPromptPlace.column, "done: prompt position");
  SetColors(kBrightWhite, kBlue, "done: prompt colours");
  WriteText(ByteString(kKeyPrompt, "done: prompt"), ItemEnd::Closed);
}

}  // namespace

void MainLoop(ConversionMode mode) {
  do {
    LastPassFoundNoFile = false;
    LockWorkDirectory();
    PaintScreen();
    ScanListing();
    FileCount = 0;
    RunCommand(ByteString(kMakeOutputDirectory, "pass: make directory command"),
               "pass: make directory");
    RepaintCommandRow();
    LockOutputDirectory();
    ConvertListedFiles(mode);
    LastPassFoundNoFile = FileCount == 0;
    ReportCompletion();
    do {
      KeyText = PollKey("pass: poll key");
    } while (Length(KeyText) == 0);
  } while (Equals(KeyText, CharString(kEnterKey, "pass: enter key")));
  ClearScreen();
  StopProgram("leave: stop");
}

}  // namespace kal
