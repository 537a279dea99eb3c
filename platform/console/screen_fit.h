#pragma once
// How the 80 x 25 screen fits a window of another size: the cells that are
// shown, the notice on the last row while the window is too small, and
// whether the cursor is among the cells shown. The same on every host.

#include "platform/console/terminal.h"

namespace kal::platform {

/// The part of the screen that a window of `lines` x `columns` shows.
struct ScreenFit {
  bool tooSmall = false;  ///< the last row then holds the notice instead
  int shownRows = 0;
  int shownColumns = 0;
};
ScreenFit FitScreen(int lines, int columns);

/// The cell at 0-based `column` of the notice row.
Cell NoticeCell(int column);

/// The 0-based row and column of the cursor of `image`, and whether it is
/// shown among the cells of `fit`.
struct ShownCursor {
  int row = 0;
  int column = 0;
  bool visible = false;
};
ShownCursor CursorIn(const ScreenImage& image, const ScreenFit& fit);

/// What a terminal drew last, so that a draw writes only the cells that
/// changed and a resize can draw it again.
struct DrawnImage {
  CellGrid cells{};
  bool valid = false;  ///< false: the next draw paints every cell
  int cursorRow = 0;
  int cursorColumn = 0;
  bool cursorShown = false;

  /// True when `image` is what was drawn, cursor included.
  bool Shows(const ScreenImage& image) const {
    return valid && *image.cells == cells && image.cursorRow == cursorRow &&
           image.cursorColumn == cursorColumn && image.cursorShown == cursorShown;
  }
  /// Notes `image` as drawn.
  void Remember(const ScreenImage& image) {
    cells = *image.cells;
    valid = true;
    cursorRow = image.cursorRow;
    cursorColumn = image.cursorColumn;
    cursorShown = image.cursorShown;
  }
  /// The image drawn, to draw it again.
  ScreenImage Image() const { return {&cells, cursorRow, cursorColumn, cursorShown}; }
};

}  // namespace kal::platform
