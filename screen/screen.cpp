#include "screen/screen.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/console/terminal.h"
#include "platform/drive/drive.h"
#include "platform/host/host_console.h"
#include "runtime/command.h"
#include "runtime/console_flags.h"
#include "runtime/control_codes.h"
#include "runtime/device_failure.h"
#include "runtime/fast_paths.h"
#include "runtime/runtime_error.h"
#include "runtime/signal_stop.h"
#include "screen/number_item.h"
#include "screen/standard_output.h"

namespace kal {
namespace {

/// The screen's size.
constexpr int kRows = platform::kRows;
constexpr int kColumns = platform::kColumns;
/// The last row of the text area, the region that scrolls.
constexpr int kTextAreaRows = 24;
/// The column past the last one.
constexpr int kPastLastColumn = kColumns + 1;

/// Write operations between two offers of a frame to the renderer.
constexpr int kWritesPerOffer = 64;

/// A number item written at its place whose cells are not filled in yet.
struct PendingNumber {
  int row = 0;
  int column = 0;
  uint8_t attribute = 0;
  int32_t value = 0;
  /// Its cells; 0 while no number waits.
  int length = 0;
};

/// The attribute of `model`'s colours; a foreground of 16 or more blinks.
constexpr uint8_t AttributeOf(const ScreenModel& model) {
  // The colours are never negative (SetColors checks them).
  const auto foreground = static_cast<unsigned>(model.foreground);
  const auto background = static_cast<unsigned>(model.background);
  return static_cast<uint8_t>((background % 8) * 16 + foreground % 16 +
                              (foreground >= 16 ? 128 : 0));
}

/// Everything the screen keeps, reset as one when it starts.
struct ScreenState {
  /// The program's one screen.
  ScreenModel model;
  /// Its cells, kept as the renderer takes them, so a draw copies nothing.
  platform::CellGrid cells{};
  /// The screen is drawn on a terminal; otherwise its characters go to
  /// standard output.
  bool onConsole = false;
  /// The model changed (or bytes wait) since the last forced present.
  bool changed = true;
  /// Write operations since the renderer was last offered a frame. A long run
  /// of writes offers one every so often, so progress shows without a clock
  /// look per write.
  int writesSinceOffer = 0;
  /// Teletype output (a child's) came in since the last draw. The program then
  /// waits on the child, which may write nothing more for a long time, so its
  /// output is drawn at once instead of waiting for a next frame.
  bool teletypeSinceDraw = false;
  /// The program has been told that standard output is gone; it is told once
  /// only, so the stop's own presents and a later write cannot throw again.
  bool outputGoneTold = false;
  /// The number item whose cells wait (see WriteNumber).
  PendingNumber pending;
  /// The attribute of the model's colours.
  uint8_t attribute = AttributeOf(ScreenModel{});
};

ScreenState State;
/// The model, as most of the code here works on it.
ScreenModel& Screen = State.model;

/// The cell at 1-based `row` and `column` (1-80).
platform::Cell& CellAt(int row, int column) {
  return State.cells[platform::CellIndex(row, column)];
}

/// The attribute of the current colours, kept as they change: every number
/// item written takes it.
uint8_t CurrentAttribute() { return State.attribute; }

// Fills in the cells of the number item that waits, if one does. Everything
// that writes cells, moves them or shows them calls this first.
void FillPendingNumber() {
  PendingNumber& pending = State.pending;
  if (pending.length == 0) return;
  NumberText text;
  const std::string_view item = FormatNumber(pending.value, text);
  platform::Cell* cells = &CellAt(pending.row, pending.column);
  for (const char byte : item)
    *cells++ = platform::Cell{static_cast<uint8_t>(byte), pending.attribute};
  pending.length = 0;
}

// Marks the end of one write operation; off the console, a standard output
// that has gone away ends the program here.
void EndWriteOperation() {
  State.changed = true;
  if (State.onConsole) {
    if (++State.writesSinceOffer >= kWritesPerOffer) PresentScreen(Present::WhenDue);
  } else if (OutputTroubled) {
    StopIfOutputGone();
  }
}

// Blanks rows first..last in `attribute`.
void BlankRows(int first, int last, uint8_t attribute) {
  FillPendingNumber();
  std::fill(&CellAt(first, 1), &CellAt(last, kColumns) + 1, platform::Cell{' ', attribute});
}

// Moves rows 2..last up by one and blanks row `last` in `attribute`.
void ScrollUp(int last, uint8_t attribute) {
  FillPendingNumber();
  std::copy(&CellAt(2, 1), &CellAt(last, kColumns) + 1, &CellAt(1, 1));
  BlankRows(last, last, attribute);
}

platform::ScreenImage Image();

/// One beep: the terminal's bell, or byte 7 among the output off the console.
/// The bell belongs to what was written before it: on the console the cells
/// that the frame limit still holds back are drawn first.
void Beep() {
  if (State.onConsole) {
    platform::DrawTerminal(Image(), true);
    platform::BeepTerminal();
  } else {
    OutputBell();
  }
}

// The screen's line end: the column becomes 1 and the row goes down, the text
// area scrolling on row 24; row 25 goes to row 24 first.
void ScreenLineEnd() {
  Screen.column = 1;
  if (Screen.row == kRows) Screen.row = kTextAreaRows;
  if (Screen.row == kTextAreaRows) {
    ScrollUp(kTextAreaRows, CurrentAttribute());
  } else {
    ++Screen.row;
  }
  State.changed = true;
}

// A line end that standard output gets too: a closed item's, bytes 10 and 13.
// The other line ends (the fit rule's, a character's at column 81, the one
// after a command) are the screen's own; standard output has its own rules for
// the first two and knows nothing of the command's.
void LineEnd() {
  ScreenLineEnd();
  if (!State.onConsole) OutputLineEnd();
}

// One character through the character rule.
void PutCharacter(uint8_t code) {
  int& row = Screen.row;
  int& column = Screen.column;
  switch (code) {
    case kBel:
      Beep();
      return;
    case kTab:
      do {
        PutCharacter(' ');
      } while ((column - 1) % 8 != 0);
      return;
    case kLf:
    case kCr:
      LineEnd();
      return;
    case kHome:
      row = 1;
      column = 1;
      return;
    case kFormFeed:
      BlankRows(1, kTextAreaRows, CurrentAttribute());
      row = 1;
      column = 1;
      return;
    case kCursorRight:
      if (column < kColumns) {
        ++column;
      } else if (row <= kTextAreaRows - 1) {
        ++row;
        column = 1;
      }
      return;
    case kCursorLeft:
      if (column > 1) {
        column = std::min(column - 1, kColumns);
      } else if (row >= 2 && row <= kTextAreaRows) {
        --row;
        column = kColumns;
      }
      return;
    case kCursorUp:
      if (row >= 2 && row <= kTextAreaRows) --row;
      return;
    case kCursorDown:
      if (row <= kTextAreaRows - 1) ++row;
      return;
    default: {  // printable, and the other bytes below 32 as their glyphs
      if (column == kPastLastColumn) ScreenLineEnd();
      CellAt(row, column) = platform::Cell{code, CurrentAttribute()};
      ++column;
      const char byte = static_cast<char>(code);
      OutputCharacters({&byte, 1});
      return;
    }
  }
}

// Writes `bytes` as one item: the fit rule, the characters, the closing line
// end. The screen and standard output each apply the fit rule to a column of
// their own.
void WriteItem(std::string_view bytes, ItemEnd end) {
  FillPendingNumber();
  const int cellsLeft = kPastLastColumn - Screen.column;
  if (static_cast<int>(bytes.size()) > cellsLeft && Screen.column != 1) ScreenLineEnd();
  BeginOutputItem(bytes.size());
  // The common item (a name, a number) is printable and fits on its row: its
  // cells are filled in one go. The first control byte or the row's end
  // hands the rest to the character rule.
  std::size_t done = 0;
  if (!bytes.empty() && static_cast<int>(bytes.size()) <= kPastLastColumn - Screen.column) {
    const uint8_t attribute = CurrentAttribute();
    platform::Cell* cells = &CellAt(Screen.row, Screen.column);
    while (done < bytes.size() && static_cast<uint8_t>(bytes[done]) >= 32) {
      cells[done] = platform::Cell{static_cast<uint8_t>(bytes[done]), attribute};
      ++done;
    }
    Screen.column += static_cast<int>(done);
    OutputCharacters(bytes.substr(0, done));
  }
  for (; done < bytes.size(); ++done) PutCharacter(static_cast<uint8_t>(bytes[done]));
  if (end == ItemEnd::Closed) LineEnd();
  EndWriteOperation();
}

// A number item as any other item. Kept out of line: its room for the text
// would cost the common number a guard of the stack.
[[gnu::noinline, gnu::cold]] void WriteFormattedNumber(int32_t value, ItemEnd end) {
  NumberText text;
  WriteItem(FormatNumber(value, text), end);
}

// The line count's item off the console, in one step where it continues the
// count written last: the value one above, closed, at the same place with as
// many digits, in the same colours, on a row that does not scroll. Its cells
// wait as the one before did; it moves the print position as the one before
// did; standard output takes it as the next of a run of such items.
[[gnu::always_inline]] inline bool WriteNextCount(int32_t value, ItemEnd end) {
  PendingNumber& pending = State.pending;
  if (!kFastPaths || State.onConsole || end != ItemEnd::Closed || pending.length == 0 ||
      pending.row != Screen.row || pending.column != Screen.column ||
      pending.attribute != CurrentAttribute() || Screen.row >= kTextAreaRows ||
      !OutputNextNumberLine(value, pending.length)) {
    return false;
  }
  pending.value = value;
  Screen.column = 1;
  ++Screen.row;
  // The end of the write operation: standard output has not been written to
  // since the run began, when it was in order, so it still is.
  State.changed = true;
  return true;
}

// A number item. Where it fits on its row, its cells are filled in only when
// something writes, moves or shows cells: the conversion writes the line count
// at one place for every line, and each count there covers every cell of the
// one before, unless it is shorter, which fills in the one before first. The
// print position and the bytes for standard output are made at once; on the
// console the number is not even formatted. Kept out of line, so that the
// line count's next item pays nothing for its registers.
[[gnu::noinline]] void WriteAnyNumber(int32_t value, ItemEnd end) {
  const int length = State.onConsole ? NumberLength(value) : CountOutputNumber(value);
  if (length > kPastLastColumn - Screen.column) {  // the fit rule's line end first
    WriteFormattedNumber(value, end);
    return;
  }
  PendingNumber& pending = State.pending;
  if (pending.row != Screen.row || pending.column != Screen.column || pending.length > length) {
    FillPendingNumber();
  }
  pending = {Screen.row, Screen.column, CurrentAttribute(), value, length};
  Screen.column += length;
  if (end == ItemEnd::Closed) {
    ScreenLineEnd();
    if (!State.onConsole) OutputNumberLine();
  } else if (!State.onConsole) {
    OutputNumber();
  }
  EndWriteOperation();
}

void WriteNumber(int32_t value, ItemEnd end) {
  if (!WriteNextCount(value, end)) WriteAnyNumber(value, end);
}

// The teletype's move to the next row: the whole screen scrolls on row 25,
// the new bottom row keeping the attribute under the print position.
void TeletypeLineFeed() {
  if (Screen.row < kRows) {
    ++Screen.row;
  } else {
    ScrollUp(kRows, CellAt(kRows, std::min(Screen.column, kColumns)).attribute);
  }
}

/// What the terminal is to show; the cursor stands in column 80 while the
/// print position is past it.
platform::ScreenImage Image() {
  FillPendingNumber();
  return {&State.cells, Screen.row, std::min(Screen.column, kColumns), Screen.cursorShown};
}

// The screen's side of a command (TheCommandScreen): the cursor shows at the
// print position while the child runs; on the console the child's output is
// teletype output, and the print position is where it leaves the cursor.
void PrepareForCommand() {
  if (State.onConsole) {
    Screen.cursorShown = true;
    State.changed = true;
  }
  PresentScreen(Present::Now);  // buffered output is written before the child's
}

void ShowCommandOutput(std::string_view output) {
  WriteTeletype(output);
  PresentScreen(Present::WhenDue);
}

void DrawCommandOutput() { PresentScreen(Present::Now); }

void TakeCommandScreen(const platform::ChildScreen& left) {
  // The child's screen is the program's, cell for cell.
  static_assert(platform::kChildRows == platform::kRows &&
                platform::kChildColumns == platform::kColumns);
  for (std::size_t at = 0; at < State.cells.size() && at < left.cells.size(); ++at) {
    State.cells[at] = {left.cells[at].code, left.cells[at].attribute};
  }
  Screen.row = left.cursorRow;
  Screen.column = left.cursorColumn;
  State.changed = true;
}

void FinishCommand() {
  if (Screen.row == kRows) ScreenLineEnd();  // below the text area: it scrolls
  if (State.onConsole) {
    Screen.cursorShown = false;
    PresentScreen(Present::Now);
  }
}

}  // namespace

const ScreenModel& TheScreen() {
  FillPendingNumber();
  return Screen;
}

ScreenCell CellOnScreen(int row, int column) {
  FillPendingNumber();
  const platform::Cell& cell = CellAt(row, column);
  return {cell.code, cell.attribute};
}

ScreenCells CellsOnScreen() {
  FillPendingNumber();
  ScreenCells cells;
  std::transform(State.cells.begin(), State.cells.end(), cells.begin(),
                 [](const platform::Cell& cell) {
                   return ScreenCell{cell.code, cell.attribute};
                 });
  return cells;
}

void StartScreen(bool console) {
  const bool onConsole = console && platform::OpenTerminal();
  if (console && !onConsole) OutputIsConsole = false;
  State = ScreenState{.model = {}, .cells = {}, .onConsole = onConsole, .pending = {}};
  StartStandardOutput(!onConsole);
  TheCommandScreen() = {PrepareForCommand, ShowCommandOutput, DrawCommandOutput, TakeCommandScreen,
                        FinishCommand};
}

void SetColors(std::optional<int> foreground, std::optional<int> background, CallSite site) {
  if ((foreground && (*foreground < 0 || *foreground > 31)) ||
      (background && (*background < 0 || *background > 15))) {
    RaiseError(kIllegalFunctionCall, site);
  }
  if (foreground) Screen.foreground = *foreground;
  if (background) Screen.background = *background;
  State.attribute = AttributeOf(Screen);
}

void SetPosition(std::optional<int> row, std::optional<int> column, CallSite site) {
  if ((row && (*row < 1 || *row > kRows)) || (column && (*column < 1 || *column > kColumns))) {
    RaiseError(kIllegalFunctionCall, site);
  }
  if (row) Screen.row = *row;
  // Column 81 is no place of its own: a kept column falls back to the last one.
  Screen.column = column ? *column : std::min(Screen.column, kColumns);
  EndWriteOperation();
}

void ClearScreen() {
  BlankRows(1, kRows, CurrentAttribute());
  Screen.row = 1;
  Screen.column = 1;
  EndWriteOperation();
}

void WriteText(const ByteString& text, ItemEnd end) { WriteItem(text.View(), end); }

void WriteInt16(int16_t value, ItemEnd end) { WriteNumber(value, end); }

void WriteInt32(int32_t value, ItemEnd end) { WriteNumber(value, end); }

void WriteBlanks(int16_t n) {
  FillPendingNumber();
  const int count = n < 0 ? 0 : n % kColumns;
  for (int i = 0; i < count; ++i) PutCharacter(' ');
  EndWriteOperation();
}

void SoundBell() {
  Beep();
  EndWriteOperation();
}

void WriteTeletype(std::string_view bytes) {
  FillPendingNumber();
  int& column = Screen.column;
  for (const char byte : bytes) {
    const auto code = static_cast<uint8_t>(byte);
    switch (code) {
      case kBel:
        if (State.onConsole) Beep();
        break;
      case kBackspace:
        if (column > 1) column = std::min(column - 1, kColumns);
        break;
      case kTab: {
        const int stop = (std::min(column, kColumns) - 1) / 8 * 8 + 9;
        if (stop <= kColumns) {
          column = stop;
        } else {
          column = 1;
          TeletypeLineFeed();
        }
        break;
      }
      case kLf:
        TeletypeLineFeed();
        break;
      case kCr:
        column = 1;
        break;
      default:
        if (column > kColumns) {
          column = 1;
          TeletypeLineFeed();
        }
        CellAt(Screen.row, column).code = code;  // the cell keeps its attribute
        if (++column > kColumns) {
          column = 1;
          TeletypeLineFeed();
        }
        break;
    }
  }
  State.changed = true;
  State.teletypeSinceDraw = true;
}

void PresentScreen(Present when) {
  State.writesSinceOffer = 0;
  const bool draw = when == Present::Now || State.teletypeSinceDraw;
  if (State.onConsole) {
    platform::DrawTerminal(Image(), draw);
  } else if (draw) {
    FlushOutput();
  }
  if (draw) {
    State.changed = false;
    State.teletypeSinceDraw = false;
  }
  StopIfOutputGone();
}

void StopIfOutputGone() {
  if (State.outputGoneTold || StopIsRunning()) return;
  if (OutputInterrupted()) StopIfSignalled();
  if (!OutputFailed()) return;
  State.outputGoneTold = true;
  // Nobody reads a closed pipe: the program ends as a tool does on SIGPIPE.
  // Any other refusal is a failing device, reported as such.
  if (platform::IsClosedPipe(OutputFailure())) throw SignalStop{platform::kBrokenPipeSignal};
  RaiseError(StreamWriteError(OutputFailure().condition), "standard output refused");
}

bool ScreenChanged() { return State.changed || OutputWaiting(); }

void CloseScreen() {
  if (State.onConsole) {
    platform::DrawTerminal(Image(), true);
    platform::CloseTerminal();
  } else {
    FlushOutput();
  }
  State.changed = false;
}

}  // namespace kal
