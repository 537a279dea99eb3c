#pragma once
// The 80 x 25 text screen: its model of cells, the current colours and the
// print position, and the operations that write it. The model is the one truth
// of what the screen shows; on the console a terminal draws it, otherwise the
// written characters go to standard output as bytes (screen/standard_output.h).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/byte_string.h"

namespace kal {

/// One cell of the screen: a code page 437 code and a PC attribute (bits 0-3
/// foreground, 4-6 background, 7 blink).
struct ScreenCell {
  uint8_t code = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

/// The 25 x 80 cells of the screen, row by row from the top: the cell at row
/// r and column c is at (r - 1) * 80 + c - 1.
using ScreenCells = std::array<ScreenCell, 25 * 80>;

/// The screen model apart from its cells (CellOnScreen, CellsOnScreen). Rows
/// 1-25, columns 1-80; column 81 is past the last one.
struct ScreenModel {
  /// The current colours (foreground 0-31, background 0-15).
  int foreground = 7;
  int background = 0;
  /// The print position (row 1-25, column 1-81).
  int row = 1;
  int column = 1;
  /// Whether the text cursor shows at the print position.
  bool cursorShown = false;
};

/// Whether a line end follows an item: a closed item ends its line.
enum class ItemEnd { Open, Closed };

/// How soon PresentScreen brings the host up to date: now, or when the frame
/// limit (on the console) or a full buffer (off it) says so.
enum class Present { WhenDue, Now };

/// The program's screen, to look at. A number whose cells were left to be
/// filled in later (WriteInt16, WriteInt32) is filled in first.
const ScreenModel& TheScreen();
/// The cell at `row` (1-25) and `column` (1-80), as TheScreen fills it in.
ScreenCell CellOnScreen(int row, int column);
/// Every cell of the screen, as TheScreen fills them in.
ScreenCells CellsOnScreen();

/// Starts the screen: on the console opens the terminal, else sends the
/// characters to standard output. Resets the model to its start state and
/// gives running a command its screen side (TheCommandScreen).
void StartScreen(bool console);

/// Sets the current colours (foreground 0-31, background 0-15); an omitted
/// value stays. Error 5 out of range.
void SetColors(std::optional<int> foreground, std::optional<int> background, CallSite site = {});
/// Sets the print position (row 1-25, column 1-80); an omitted value stays.
/// Error 5 out of range.
void SetPosition(std::optional<int> row, std::optional<int> column, CallSite site = {});
/// Blanks all 25 rows in the current colours; print position 1, 1.
void ClearScreen();
/// Writes `text` as one item; a closed one is followed by a line end.
void WriteText(const ByteString& text, ItemEnd end);
/// Writes a 16-bit number as one item (sign position, digits, one blank).
void WriteInt16(int16_t value, ItemEnd end);
/// Writes a 32-bit number as one item.
void WriteInt32(int32_t value, ItemEnd end);
/// Writes n modulo 80 blanks (none for a negative n); never a line end.
void WriteBlanks(int16_t n);
/// One beep; nothing else changes.
void SoundBell();

/// Writes bytes as the PC teletype does (a child's output, the report on the
/// console): glyphs, wrapping after column 80, the whole screen scrolling at
/// the bottom, CR, LF, backspace, bell and tab acting as such.
void WriteTeletype(std::string_view bytes);

/// Brings the host up to date: draws the model on the console (Present::Now
/// draws past the frame limit, as does teletype output since the last draw);
/// off the console Present::Now writes the buffered bytes to standard output,
/// which otherwise go out whenever the buffer is full.
/// Called before every wait, child process and stop. A standard output that
/// has gone away or failed ends the program here (StopIfOutputGone), as it
/// does at the end of every write.
void PresentScreen(Present when);

/// Ends the program when standard output has refused a write: through the
/// stop sequence (SignalStop for SIGPIPE) when it has gone away, with the
/// run-time error of the refusal otherwise (61 for a full disk or a size
/// limit, 57 for a failing device, ...); through the stop for the signal when one cut a
/// write short. Only the first call after that throws, and none while the
/// stop sequence runs.
void StopIfOutputGone();

/// True when the model changed, or bytes wait for standard output, since the
/// last PresentScreen(Present::Now).
bool ScreenChanged();

/// Ends the screen for the stop: a final draw, then the terminal put back.
void CloseScreen();

}  // namespace kal
