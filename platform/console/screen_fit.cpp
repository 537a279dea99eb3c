/*
 * Works out which cells of the screen a window can show, what the notice row holds and whether the
 * cursor falls on a shown cell.
 */
#include "platform/console/screen_fit.h"

#include <algorithm>
#include <string_view>

namespace kal::platform {
namespace {

// Shown on the last visible row while the window is smaller than the screen.
constexpr std::string_view kTooSmallNotice = "Fenster zu klein: 80 x 25 ben\x94tigt";
constexpr uint8_t kNoticeAttribute = 0x4F;  // bright white on red

}  // namespace

ScreenFit FitScreen(int lines, int columns) {
  const bool tooSmall = lines < kRows || columns < kColumns;
  // The notice costs one line: 20 lines show 19 rows, and 25 lines of 70 columns show 24.
  return ScreenFit{tooSmall, std::min(kRows, tooSmall ? lines - 1 : lines),
                   std::min(kColumns, columns)};
}

Cell NoticeCell(int column) {
  const auto at = static_cast<std::size_t>(column);
  return Cell{
      at < kTooSmallNotice.size() ? static_cast<uint8_t>(kTooSmallNotice[at]) : uint8_t{' '},
      kNoticeAttribute};
}

ShownCursor CursorIn(const ScreenImage& image, const ScreenFit& fit) {
  const int row = image.cursorRow - 1;
  // Column 81 is pulled back to 80, while a row outside the shown ones hides the cursor.
  const int column = std::min(image.cursorColumn, kColumns) - 1;
  return ShownCursor{row, column,
                     image.cursorShown && row >= 0 && row < fit.shownRows && column >= 0 &&
                         column < fit.shownColumns};
}

}  // namespace kal::platform
