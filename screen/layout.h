#pragma once
// Where the fields of the program's screen are: rows 1-25, columns 1-80. The
// title bar fills row 1 and a frame of one cell runs round the rest.

#include "runtime/file_name.h"

namespace kal {

/// The place a field or text begins.
struct ScreenPlace {
  int row;
  int column;
};

/// The frame's sides run down rows 2-24 in the first and last column; the
/// bottom row is the frame's too, filled across.
inline constexpr int kFrameTopRow = 2;
inline constexpr int kFrameBottomRow = 24;
inline constexpr int kFrameLeftColumn = 1;
inline constexpr int kFrameRightColumn = 80;
inline constexpr int kBottomRow = 25;

/// The first row of the banner, and of the three description lines below it.
inline constexpr ScreenPlace kBannerPlace{4, 20};
inline constexpr ScreenPlace kDescriptionPlace{9, 4};

/// The row the command interpreter may write over, and the cells of it after
/// the frame's that are painted over again.
inline constexpr int kCommandRow = 12;
inline constexpr int kCommandRowBlanks = 30;

/// The label and the field of the file being converted; the field holds a
/// DOS name.
inline constexpr ScreenPlace kCurrentFileLabelPlace{14, 5};
inline constexpr ScreenPlace kCurrentFileField{14, 29};
inline constexpr int kCurrentFileFieldWidth = static_cast<int>(kShortNameLength);

/// The label and the field of the running line count.
inline constexpr ScreenPlace kLineCountLabelPlace{16, 5};
inline constexpr ScreenPlace kLineCountField{16, 28};
inline constexpr int kLineCountFieldWidth = 10;

/// The completion line and the key prompt below it.
inline constexpr ScreenPlace kDoneLinePlace{18, 5};
inline constexpr ScreenPlace kKeyPromptPlace{22, 5};

}  // namespace kal
