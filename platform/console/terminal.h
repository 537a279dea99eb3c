#pragma once
// The host terminal that shows the screen model when standard output is a
// terminal: drawing cells, the cursor, the bell, and putting the terminal back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kal::platform {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

/// One character cell: a code page 437 code and a PC attribute (bits 0-3
/// foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t code = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

/// The cells of the screen, row by row from the top (see CellIndex).
using CellGrid = std::array<Cell, kRows * kColumns>;

/// The index in a CellGrid of the cell at 1-based `row` and `column`.
constexpr std::size_t CellIndex(int row, int column) {
  return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1);
}

/// What the terminal is to show: the cells and the cursor (1-based, shown or not).
struct ScreenImage {
  const CellGrid* cells = nullptr;
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorShown = false;
};

/// Takes over the terminal on standard output (alternate screen, hidden cursor,
/// colours). Returns false when it cannot; the program then treats standard
/// output as not the console.
bool OpenTerminal();

/// Draws what changed since the last draw. Unless `now` is set, draws are
/// limited to about 60 a second; a skipped draw is made at the next call.
void DrawTerminal(const ScreenImage& image, bool now);

/// One beep.
void BeepTerminal();

/// Puts the terminal back exactly as it was before OpenTerminal. Safe to call
/// more than once and when it was never opened.
void CloseTerminal();

/// Writes code page 437 bytes as teletype output on the restored terminal
/// (after CloseTerminal), in the terminal's character set.
void WriteOnRestoredTerminal(std::string_view cp437);

}  // namespace kal::platform
