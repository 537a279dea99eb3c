#include "screen/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/drive/drive.h"
#include "runtime/command.h"
#include "runtime/console_flags.h"
#include "runtime/runtime_error.h"
#include "screen/fixed_texts.h"
#include "screen/key_poll.h"
#include "screen/standard_output.h"
#include "tests/raised_error.h"
#include "tests/shown_texts.h"
#include "tests/test_support.h"

namespace kal {
namespace {

using testing::Blanks;
using testing::RaisedError;

// Points standard output at a temporary file while it lives; what the screen
// wrote before goes out first.
class StdoutCapture {
 public:
  StdoutCapture() : file_(std::tmpfile()), saved_(dup(STDOUT_FILENO)) {
    PresentScreen(Present::Now);
    std::fflush(stdout);
    dup2(fileno(file_), STDOUT_FILENO);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() {
    Restore();
    std::fclose(file_);
  }

  // What reached standard output so far.
  std::string Bytes() const {
    std::string bytes;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fileno(file_), buffer, sizeof buffer, at);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
    return bytes;
  }

  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }

 private:
  std::FILE* file_;
  int saved_;
};

// The bytes that `writes` sends to standard output off the console.
std::string Captured(const std::function<void()>& writes) {
  StdoutCapture capture;
  writes();
  PresentScreen(Present::Now);
  return capture.Bytes();
}

ScreenCell CellAt(int row, int column) { return CellOnScreen(row, column); }

// The characters of one row.
std::string RowText(int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) text += static_cast<char>(CellAt(row, column).code);
  return text;
}

void Write(const std::string& bytes, ItemEnd end = ItemEnd::Open) {
  WriteText(ByteString(bytes), end);
}

// Puts the print position at `column` 1-81 of `row`; 81 by writing column 80.
void PlaceAt(int row, int column) {
  if (column <= 80) {
    SetPosition(row, column);
    return;
  }
  SetPosition(row, 80);
  Write("#");
}

// Puts standard output at its `outputColumn` (1-81) and the print position at
// row 3, `column` (1-81). For column 81 standard output is at 2 or more: the
// character written into column 80 took one of its columns.
void PlaceBoth(int outputColumn, int column) {
  StartScreen(false);
  SetPosition(1, 1);
  Write(std::string(static_cast<std::size_t>(outputColumn - 1 - (column == 81 ? 1 : 0)), 'o'));
  PlaceAt(3, column);
}

// Marks every row with its own letter in `column` (row 1 'a', row 25 'y').
void MarkRows(int column = 1) {
  for (int row = 1; row <= 25; ++row) {
    SetPosition(row, column);
    Write(std::string(1, static_cast<char>('a' + row - 1)));
  }
}

// The letters in `column` of every row.
std::string RowMarks(int column = 1) {
  std::string marks;
  for (int row = 1; row <= 25; ++row) marks += static_cast<char>(CellAt(row, column).code);
  return marks;
}

struct Position {
  int row, column;
  bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << p.row << "," << p.column;
}
Position Where() { return {TheScreen().row, TheScreen().column}; }

// The screen off the console, as the program has it with standard output redirected.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { StartScreen(false); }
};

TEST_F(ScreenTest, FitRuleMovesAnItemThatDoesNotFitToTheNextRow) {
  struct Case {
    int column;
    int length;
    std::string output;  // on standard output
    Position first;      // where the first byte lands
    Position after;
  };
  // Standard output stands in its column 1 here (2 after the mark in column
  // 80), so only a long item needs a line end there.
  const std::vector<Case> cases{
      {1,
       100,
       std::string(80, 'x') + "\r\n" + std::string(20, 'x'),
       {3, 1},
       {4, 21}},  // across rows
      {70, 11, std::string(11, 'x'), {3, 70}, {3, 81}},
      {70, 12, std::string(12, 'x'), {4, 1}, {4, 13}},
      {2, 80, std::string(80, 'x'), {4, 1}, {4, 81}},
      {81, 1, "x", {4, 1}, {4, 2}},
      {81, 0, "", {3, 81}, {3, 81}},  // an empty item never moves
      {40, 0, "", {3, 40}, {3, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column << ", length " << c.length);
    StartScreen(false);
    PlaceAt(3, c.column);
    const std::string output =
        Captured([&] { Write(std::string(static_cast<std::size_t>(c.length), 'x')); });
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(Where(), c.after);
    if (c.length > 0) {
      EXPECT_EQ(CellAt(c.first.row, c.first.column).code, 'x');
      if (c.first.column > 1) {
        EXPECT_NE(CellAt(c.first.row, c.first.column - 1).code, 'x');
      }
    }
  }
}

// Off the console standard output keeps a column of its own: its fit rule and
// its rule for a character at column 81 count the columns written there, not
// the print position, which SetPosition moves. Its line ends are the closed
// item's, bytes 10 and 13, and those of its own two rules.
TEST_F(ScreenTest, StandardOutputKeepsAColumnOfItsOwn) {
  struct Case {
    const char* what;
    int outputColumn;  // standard output's column before the writes
    int column;        // the print position's column on row 3 before them
    std::function<void()> writes;
    std::string output;
    Position after;
  };
  const std::string x11(11, 'x'), x12(12, 'x');
  const std::vector<Case> cases{
      {"the screen's fit rule only", 1, 70, [&] { Write(x12); }, x12, {4, 13}},
      {"standard output's fit rule only", 70, 1, [&] { Write(x12); }, "\r\n" + x12, {3, 13}},
      {"both fit", 70, 70, [&] { Write(x11); }, x11, {3, 81}},
      {"neither fits", 70, 70, [&] { Write(x12); }, "\r\n" + x12, {4, 13}},
      {"past the last column of the screen only", 2, 81, [] { Write("x"); }, "x", {4, 2}},
      {"past the last column of standard output only", 81, 5, [] { Write("x"); }, "\r\nx", {3, 6}},
      {"blanks across standard output's line end",
       78,
       5,
       [] { WriteBlanks(5); },
       Blanks(3) + "\r\n" + Blanks(2),
       {3, 10}},
      {"blanks across the screen's row end", 5, 78, [] { WriteBlanks(5); }, Blanks(5), {4, 3}},
      {"a long item from standard output's column 1",
       1,
       60,
       [] { Write(std::string(100, 'x')); },
       std::string(80, 'x') + "\r\n" + std::string(20, 'x'),
       {5, 21}},
      {"a closed item ends standard output's line",
       40,
       10,
       [] {
         Write("ab", ItemEnd::Closed);
         Write(std::string(79, 'y'));
       },
       "ab\r\n" + std::string(79, 'y'),
       {4, 80}},
      {"line feed and carriage return end standard output's line",
       40,
       10,
       [] {
         Write("a\nb\rc");
         Write(std::string(79, 'y'));
       },
       "a\r\nb\r\nc" + std::string(79, 'y'),
       {5, 81}},
      {"the bell takes no column",
       80,
       10,
       [] {
         Write("\a");
         Write("x");
       },
       "\ax",
       {3, 11}},
      // The screen decides how many blanks a tab is; each is one more
      // character on standard output.
      {"a tab", 78, 5, [] { Write("\t"); }, Blanks(3) + "\r\n" + Blanks(1), {3, 9}},
      {"positioning, colours and the clear leave standard output's column",
       60,
       10,
       [] {
         ClearScreen();
         SetColors(1, 2);
         SetPosition(5, 5);
         Write(std::string(21, 'x'));
         Write("y");
       },
       std::string(21, 'x') + "\r\ny",
       {5, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceBoth(c.outputColumn, c.column);
    EXPECT_EQ(Captured(c.writes), c.output);
    EXPECT_EQ(Where(), c.after);
  }
}

TEST_F(ScreenTest, ColumnEightyThenLineEndScrollsOnlyTheTextArea) {
  struct Case {
    int row;
    Position afterLineEnd;
    std::string marks;  // column 1 of rows 1-25 after the line end
  };
  const std::string unmoved = "abcdefghijklmnopqrstuvwxy";
  const std::string scrolled = "bcdefghijklmnopqrstuvwx y";
  const std::vector<Case> cases{
      {1, {2, 1}, unmoved},
      {23, {24, 1}, unmoved},
      {24, {24, 1}, scrolled},
      {25, {24, 1}, scrolled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row);
    StartScreen(false);
    SetColors(2, 3);
    MarkRows();
    SetPosition(c.row, 80);
    Write("z");
    // Column 80 is written and the position is past it; nothing scrolls yet.
    EXPECT_EQ(Where(), (Position{c.row, 81}));
    EXPECT_EQ(CellAt(c.row, 80).code, 'z');
    EXPECT_EQ(RowMarks(), unmoved);

    SetColors(15, 1);
    // Standard output has written 26 characters on its line: it needs no line end.
    EXPECT_EQ(Captured([] { Write("w"); }), "w");
    EXPECT_EQ(Where(), (Position{c.afterLineEnd.row, 2}));
    std::string marks = c.marks;
    marks[static_cast<std::size_t>(c.afterLineEnd.row - 1)] = 'w';
    EXPECT_EQ(RowMarks(), marks);
    if (c.marks == scrolled) {
      // The new row 24 is blank in the colours of the line end.
      EXPECT_EQ(RowText(24), "w" + Blanks(79));
      EXPECT_EQ(CellAt(24, 80).attribute, 0x1F);
      EXPECT_EQ(CellAt(25, 1).attribute, 0x32);  // row 25 untouched
    }
  }
}

TEST_F(ScreenTest, ClosedItemEndsItsLineAndRowTwentyFiveIsReachedOnlyBySetPosition) {
  SetPosition(25, 1);
  const std::string output = Captured([] {
    WriteBlanks(79);
    Write(" ");
    SoundBell();
    Write("ab", ItemEnd::Closed);
  });
  // The bottom row is written to its last cell; the next item goes to row 24.
  EXPECT_EQ(output, Blanks(80) + "\a\r\nab\r\n");
  EXPECT_EQ(Where(), (Position{24, 1}));
  EXPECT_EQ(RowText(23), "ab" + Blanks(78));
  EXPECT_EQ(RowText(25), Blanks(80));
}

TEST_F(ScreenTest, ControlBytesAct) {
  struct Case {
    int code;
    Position from, to;
    std::string output;
    bool cellsChange;
  };
  const std::vector<Case> cases{
      {7, {5, 7}, {5, 7}, "\a", false},       {9, {5, 1}, {5, 9}, Blanks(8), true},
      {9, {5, 8}, {5, 9}, Blanks(1), true},   {9, {5, 9}, {5, 17}, Blanks(8), true},
      {9, {5, 73}, {5, 81}, Blanks(8), true}, {9, {5, 80}, {5, 81}, Blanks(1), true},
      {9, {5, 81}, {6, 9}, Blanks(8), true},  // the screen's line end is not standard output's
      {10, {5, 7}, {6, 1}, "\r\n", false},    {13, {5, 7}, {6, 1}, "\r\n", false},
      {11, {5, 7}, {1, 1}, "", false},        {28, {5, 7}, {5, 8}, "", false},
      {28, {5, 80}, {6, 1}, "", false},       {28, {23, 80}, {24, 1}, "", false},
      {28, {24, 80}, {24, 80}, "", false},    {28, {25, 80}, {25, 80}, "", false},
      {29, {5, 7}, {5, 6}, "", false},        {29, {5, 1}, {4, 80}, "", false},
      {29, {2, 1}, {1, 80}, "", false},       {29, {24, 1}, {23, 80}, "", false},
      {29, {1, 1}, {1, 1}, "", false},        {29, {25, 1}, {25, 1}, "", false},
      {30, {5, 7}, {4, 7}, "", false},        {30, {2, 7}, {1, 7}, "", false},
      {30, {24, 7}, {23, 7}, "", false},      {30, {1, 7}, {1, 7}, "", false},
      {30, {25, 7}, {25, 7}, "", false},      {31, {5, 7}, {6, 7}, "", false},
      {31, {23, 7}, {24, 7}, "", false},      {31, {24, 7}, {24, 7}, "", false},
      {31, {25, 7}, {25, 7}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "byte " << c.code << " at " << c.from);
    StartScreen(false);
    MarkRows();
    for (int row = 1; row <= 25; ++row) {
      SetPosition(row, 2);
      Write(std::string(79, '.'));
    }
    StartStandardOutput(true);  // standard output back at its column 1
    PlaceAt(c.from.row, c.from.column);
    const ScreenCells before = CellsOnScreen();
    EXPECT_EQ(Captured([&] { Write(std::string(1, static_cast<char>(c.code))); }), c.output);
    EXPECT_EQ(Where(), c.to);
    EXPECT_EQ(CellsOnScreen() != before, c.cellsChange);
  }
}

TEST_F(ScreenTest, FormFeedBlanksTheTextAreaAndKeepsRowTwentyFive) {
  MarkRows();
  SetColors(14, 1);
  SetPosition(7, 7);
  EXPECT_EQ(Captured([] { Write("\f"); }), "");
  EXPECT_EQ(Where(), (Position{1, 1}));
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(RowText(row), Blanks(80)) << row;
    EXPECT_EQ(CellAt(row, 40).attribute, 0x1E) << row;
  }
  EXPECT_EQ(RowText(25), "y" + Blanks(79));
}

TEST_F(ScreenTest, OtherBytesBelowThirtyTwoAreGlyphs) {
  std::string glyphs;
  for (int code :
       {0, 1, 2, 3, 4, 5, 6, 8, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}) {
    glyphs += static_cast<char>(code);
  }
  SetPosition(3, 1);
  EXPECT_EQ(Captured([&] { Write(glyphs); }), glyphs);
  EXPECT_EQ(RowText(3), glyphs + Blanks(80 - static_cast<int>(glyphs.size())));
  EXPECT_EQ(Where(), (Position{3, 1 + static_cast<int>(glyphs.size())}));
}

TEST_F(ScreenTest, NumbersAreSignPositionDigitsAndOneBlank) {
  struct Case {
    std::function<void(ItemEnd)> write;
    std::string text;
  };
  const std::vector<Case> cases{
      {[](ItemEnd end) { WriteInt16(0, end); }, " 0 "},
      {[](ItemEnd end) { WriteInt16(-5, end); }, "-5 "},
      {[](ItemEnd end) { WriteInt16(32767, end); }, " 32767 "},
      {[](ItemEnd end) { WriteInt16(-32768, end); }, "-32768 "},
      {[](ItemEnd end) { WriteInt32(0, end); }, " 0 "},
      {[](ItemEnd end) { WriteInt32(1000000, end); }, " 1000000 "},
      {[](ItemEnd end) { WriteInt32(INT32_MAX, end); }, " 2147483647 "},
      {[](ItemEnd end) { WriteInt32(INT32_MIN, end); }, "-2147483648 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const ItemEnd end : {ItemEnd::Open, ItemEnd::Closed}) {
      const bool closed = end == ItemEnd::Closed;
      StartScreen(false);
      SetPosition(16, 28);
      EXPECT_EQ(Captured([&] { c.write(end); }), c.text + (closed ? "\r\n" : ""));
      EXPECT_EQ(RowText(16).substr(27, c.text.size()), c.text);
      const int width = static_cast<int>(c.text.size());
      EXPECT_EQ(Where(), (closed ? Position{17, 1} : Position{16, 28 + width}));
    }
  }
  // The whole number is one item for the fit rule: twelve cells do not fit in eleven.
  PlaceBoth(70, 70);
  EXPECT_EQ(Captured([] { WriteInt32(INT32_MIN, ItemEnd::Open); }), "\r\n-2147483648 ");
  EXPECT_EQ(Where(), (Position{4, 13}));
}

TEST_F(ScreenTest, WriteBlanksWritesCountModuloEightyAcrossTheRowEnd) {
  struct Case {
    int16_t count;
    int column;
    std::string output;
    Position after;
  };
  const std::vector<Case> cases{
      {80, 1, "", {3, 1}},          {-1, 5, "", {3, 5}},
      {-32768, 5, "", {3, 5}},      {160, 5, "", {3, 5}},
      {0, 5, "", {3, 5}},           {79, 1, Blanks(79), {3, 80}},
      {85, 1, Blanks(5), {3, 6}},   {12, 29, Blanks(12), {3, 41}},
      {10, 75, Blanks(10), {4, 5}},  // no fit rule, no closing line end
      {1, 81, " ", {4, 2}},          // the line ends are the screen's own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " blanks from column " << c.column);
    StartScreen(false);
    for (int row = 3; row <= 4; ++row) {
      SetPosition(row, 1);
      WriteText(ByteString(std::string(80, '.')), ItemEnd::Open);
    }
    StartStandardOutput(true);  // standard output back at its column 1
    PlaceAt(3, c.column);
    SetColors(0, 7);
    EXPECT_EQ(Captured([&] { WriteBlanks(c.count); }), c.output);
    EXPECT_EQ(Where(), c.after);
    int blanks = 0;
    for (int row = 3; row <= 4; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (CellAt(row, column).code == ' ') {
          ++blanks;
          EXPECT_EQ(CellAt(row, column).attribute, 0x70);
        }
      }
    }
    EXPECT_EQ(blanks, c.count < 0 ? 0 : c.count % 80);
  }
}

TEST_F(ScreenTest, SetColorsKeepsOmittedValuesAndRefusesOutOfRange) {
  struct Case {
    std::optional<int> foreground, background;
    int error;  // 0 when accepted
    int foregroundAfter, backgroundAfter;
  };
  const std::vector<Case> cases{
      {std::nullopt, 4, 0, 0, 4},
      {15, std::nullopt, 0, 15, 7},
      {std::nullopt, std::nullopt, 0, 0, 7},
      {31, 15, 0, 31, 15},
      {0, 0, 0, 0, 0},
      {32, 1, 5, 0, 7},
      {-1, std::nullopt, 5, 0, 7},
      {1, 16, 5, 0, 7},
      {std::nullopt, -1, 5, 0, 7},
  };
  for (const Case& c : cases) {
    StartScreen(false);
    SetColors(0, 7);
    const int error = RaisedError([&] { SetColors(c.foreground, c.background); });
    EXPECT_EQ(error, c.error) << c.foreground.value_or(-99) << "/" << c.background.value_or(-99);
    EXPECT_EQ(TheScreen().foreground, c.foregroundAfter);
    EXPECT_EQ(TheScreen().background, c.backgroundAfter);
  }
}

TEST_F(ScreenTest, SetPositionKeepsOmittedValuesAndRefusesOutOfRange) {
  struct Case {
    std::optional<int> row, column;
    bool pastLastColumn;  // start at row 5, column 81 instead of row 5, column 7
    int error;
    Position after;
  };
  const std::vector<Case> cases{
      {10, 20, false, 0, {10, 20}},
      {std::nullopt, 20, false, 0, {5, 20}},
      {10, std::nullopt, false, 0, {10, 7}},
      {25, 80, false, 0, {25, 80}},
      {1, 1, false, 0, {1, 1}},
      {10, std::nullopt, true, 0, {10, 80}},  // the position past the last column is dropped
      {std::nullopt, std::nullopt, true, 0, {5, 80}},
      {0, 1, false, 5, {5, 7}},
      {26, std::nullopt, false, 5, {5, 7}},
      {std::nullopt, 81, false, 5, {5, 7}},
      {3, 0, false, 5, {5, 7}},
      {3, 81, true, 5, {5, 81}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row.value_or(-99) << "," << c.column.value_or(-99));
    StartScreen(false);
    PlaceAt(5, c.pastLastColumn ? 81 : 7);
    const int error = RaisedError([&] { SetPosition(c.row, c.column); });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Where(), c.after);
  }
}

TEST_F(ScreenTest, AttributeComesFromTheCurrentColours) {
  struct Case {
    int foreground, background, attribute;
  };
  const std::vector<Case> cases{
      {7, 0, 0x07},   {0, 7, 0x70},  {15, 4, 0x4F},
      {0, 4, 0x40},   {15, 1, 0x1F}, {18, 9, 0x92},  // blinking green on blue (9 shows as 1)
      {31, 15, 0xFF}, {16, 8, 0x80},
  };
  for (const Case& c : cases) {
    SetColors(c.foreground, c.background);
    SetPosition(2, 2);
    Write("x");
    EXPECT_EQ(CellAt(2, 2).attribute, c.attribute) << c.foreground << "/" << c.background;
  }
  // Cells already written keep theirs when the colours change.
  SetColors(0, 7);
  EXPECT_EQ(CellAt(2, 2).attribute, 0x80);
}

TEST_F(ScreenTest, StartStateAndClear) {
  EXPECT_EQ(TheScreen().foreground, 7);
  EXPECT_EQ(TheScreen().background, 0);
  Write("hello");
  SetColors(15, 1);
  SetPosition(20, 30);
  EXPECT_EQ(Captured(ClearScreen), "");
  EXPECT_EQ(Where(), (Position{1, 1}));
  for (const ScreenCell& cell : CellsOnScreen()) EXPECT_EQ(cell, (ScreenCell{' ', 0x1F}));
}

TEST_F(ScreenTest, LongOutputReachesStandardOutputWholeAndInOrder) {
  std::string expected;
  const std::string output = Captured([&] {
    for (int i = 0; i < 3000; ++i) {
      const std::string item = std::to_string(i) + std::string(40, static_cast<char>('A' + i % 26));
      Write(item, ItemEnd::Closed);
      expected += item + "\r\n";
    }
  });
  ASSERT_GT(expected.size(), 64u * 1024u);
  EXPECT_EQ(output, expected);
}

TEST_F(ScreenTest, ClosedStandardOutputStopsTheProgramOnceAsSigpipe) {
  struct Case {
    const char* what;
    std::function<void()> act;  // runs after some output; should throw
  };
  InputIsConsole = false;
  const std::vector<Case> cases{
      {"a write that fills the buffer",
       [] {
         for (int i = 0; i < 2000; ++i) Write(std::string(100, 'x'));
       }},
      {"the key poll after a present", [] { PollKey(); }},
  };
  const auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartScreen(false);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    Write("some text");
    // Checked once standard output is back, so a failure can be read.
    int signal = 0;
    try {
      c.act();
    } catch (const SignalStop& stop) {
      signal = stop.signal;
    }
    // What the stop does afterwards neither throws nor loops.
    bool laterThrew = false;
    try {
      for (int i = 0; i < 3; ++i) Write(std::string(30000, 'y'));
      PresentScreen(Present::Now);
      SoundBell();
      CloseScreen();
    } catch (...) {
      laterThrew = true;
    }
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(signal, SIGPIPE);
    EXPECT_FALSE(laterThrew);
  }
  std::signal(SIGPIPE, oldHandler);
}

TEST_F(ScreenTest, PollKeyOffTheConsoleReadsBytesAndStopsAtTheEnd) {
  InputIsConsole = false;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1],
                  "\r\x1b"
                  "a",
                  3),
            3);
  close(ends[1]);
  const int savedInput = dup(STDIN_FILENO);
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);

  StdoutCapture capture;
  Write("prompt");
  std::vector<std::string> keys;
  bool stopped = false;
  std::string shownBeforeFirstKey;
  try {
    for (int i = 0; i < 10; ++i) {
      keys.emplace_back(PollKey().View());
      if (i == 0) shownBeforeFirstKey = capture.Bytes();
    }
  } catch (const ProgramStop&) {
    stopped = true;
  }
  capture.Restore();
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);

  EXPECT_EQ(keys, (std::vector<std::string>{"\r", "\x1b", "a"}));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(shownBeforeFirstKey, "prompt");  // written out before the wait
}

TEST_F(ScreenTest, TeletypeWrapsAtColumnEightyAndScrollsTheWholeScreen) {
  struct Case {
    const char* what;
    Position from;
    std::string bytes;
    Position to;
    bool scrolled;
  };
  const std::vector<Case> cases{
      {"wrap after column 80", {3, 78}, "abc", {4, 1}, false},
      {"wrap from past the last column", {3, 81}, "a", {4, 2}, false},
      {"wrap on row 25", {25, 79}, "ab", {25, 1}, true},
      {"carriage return", {5, 10}, "\r", {5, 1}, false},
      {"line feed", {5, 10}, "\n", {6, 10}, false},
      {"line feed on row 25", {25, 10}, "\n", {25, 10}, true},
      {"line feed on row 24", {24, 10}, "\n", {25, 10}, false},
      {"CR LF", {5, 10}, "ok\r\n", {6, 1}, false},
      {"backspace", {5, 10}, "\b", {5, 9}, false},
      {"backspace in column 1", {5, 1}, "\b", {5, 1}, false},
      {"tab", {5, 1}, "\t", {5, 9}, false},
      {"tab from a stop", {5, 9}, "\t", {5, 17}, false},
      {"tab past column 80", {5, 75}, "\t", {6, 1}, false},
      {"bell", {5, 10}, "\a", {5, 10}, false},
      {"escape is a glyph", {5, 10}, "\x1b", {5, 11}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartScreen(false);
    MarkRows(40);
    PlaceAt(c.from.row, c.from.column);
    const uint8_t attribute = CellAt(c.from.row, 1).attribute;
    EXPECT_EQ(Captured([&] { WriteTeletype(c.bytes); }), "");  // a child's output is its own
    EXPECT_EQ(Where(), c.to);
    EXPECT_EQ(RowMarks(40), c.scrolled ? "bcdefghijklmnopqrstuvwxy " : "abcdefghijklmnopqrstuvwxy");
    // The printable bytes stand where they were written, also after the scroll.
    int row = c.from.row - (c.scrolled ? 1 : 0);
    int column = c.from.column;
    for (const char byte : c.bytes) {
      if (static_cast<uint8_t>(byte) < 32 && byte != '\x1b') break;
      if (column > 80) {
        column = 1;
        ++row;
      }
      EXPECT_EQ(CellAt(row, column).code, static_cast<uint8_t>(byte));
      EXPECT_EQ(CellAt(row, column).attribute, attribute);
      ++column;
    }
  }
}

TEST_F(ScreenTest, TeletypeKeepsTheAttributeOfEachCell) {
  SetColors(15, 4);
  SetPosition(12, 1);
  Write("    ");
  SetColors(0, 7);
  SetPosition(12, 3);
  WriteTeletype("Verzeichnis");
  EXPECT_EQ(RowText(12).substr(0, 14), "  Verzeichnis ");
  EXPECT_EQ(CellAt(12, 3).attribute, 0x4F);
  EXPECT_EQ(CellAt(12, 4).attribute, 0x4F);
  EXPECT_EQ(CellAt(12, 5).attribute, 0x07);  // as the start left it
}

// Off the console a command's child writes to standard output itself, after
// what the screen had buffered, and the print position stays where it was; on
// row 25 a line end follows, also when the child could not be started. That
// line end is the screen's own: standard output gets none.
TEST_F(ScreenTest, ACommandKeepsThePrintPositionAndLeavesRow25ByALineEnd) {
  testing::TempDrive drive;
  platform::SetDriveRoot(drive.Root());
  testing::WriteHostFile(drive.Path("SAY.SH"), "#!/bin/sh\nprintf child\n", 0755);
  testing::WriteHostFile(drive.Path("JUNK.BIN"), "not a program\n", 0755);
  struct Case {
    const char* interpreter;
    Position before;
    int error;
    std::string childOutput;
    Position after;
  };
  const std::string unmoved = "abcdefghijklmnopqrstuvwxy";
  const std::vector<Case> cases{
      {"C:\\SAY.SH", {10, 5}, 0, "child", {10, 5}},
      {"C:\\SAY.SH", {24, 81}, 0, "child", {24, 81}},
      {"C:\\SAY.SH", {25, 5}, 0, "child", {24, 1}},
      {"C:\\JUNK.BIN", {10, 5}, kIllegalFunctionCall, "", {10, 5}},
      {"C:\\JUNK.BIN", {25, 5}, kIllegalFunctionCall, "", {24, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.interpreter << " at " << c.before);
    testing::EnvironmentEntry comspec("COMSPEC", c.interpreter);
    StartScreen(false);
    MarkRows(40);
    PlaceAt(c.before.row, c.before.column);
    int error = 0;
    const std::string output = Captured([&] {
      SoundBell();  // waits in the screen's buffer
      error = RaisedError([] { RunCommand(ByteString("dir")); });
    });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(output, "\a" + c.childOutput);
    EXPECT_EQ(Where(), c.after);
    EXPECT_EQ(RowMarks(40), c.before.row == 25 ? "bcdefghijklmnopqrstuvwx y" : unmoved);
  }
}

// One screen operation of a random mix, and what it does.
struct Operation {
  enum Kind {
    kPosition,
    kColours,
    kInt32,
    kInt16,
    kText,
    kBlanks,
    kClear,
    kBell,
    kTeletype,
    kPresent,
    kCommand,
    kLook,
  };
  Operation(Kind what, int first = 0, int second = 0, ItemEnd itemEnd = ItemEnd::Open,
            std::string bytes = {})
      : kind(what), a(first), b(second), end(itemEnd), text(std::move(bytes)) {}
  Kind kind;
  int a, b;
  ItemEnd end;
  std::string text;
};

// A random mix of screen operations, rich in what the conversion does for
// every line (the line count at its place, closed), with counts that grow a
// digit, wrap around past the largest value, and shorter numbers in between.
std::vector<Operation> RandomOperations(unsigned seed, int count) {
  std::mt19937 random(seed);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto anyEnd = [&] { return below(2) == 0 ? ItemEnd::Open : ItemEnd::Closed; };
  auto anyText = [&] {
    // Printable bytes and every kind of control byte.
    static const std::string alphabet = "abcXYZ 09.-\a\t\n\r\v\f\x1c\x1d\x1e\x1f\x01\x1b\xdb\xff";
    std::string text(static_cast<std::size_t>(below(below(4) == 0 ? 90 : 14)), ' ');
    for (char& c : text)
      c = alphabet[static_cast<std::size_t>(below(static_cast<int>(alphabet.size())))];
    return text;
  };
  const std::vector<int32_t> starts{1, 8, 95, 998, 99990, 9999999, INT32_MAX - 3, -12, INT32_MIN};
  std::vector<Operation> operations;
  while (static_cast<int>(operations.size()) < count) {
    switch (below(14)) {
      case 0:
      case 1: {  // a run of line counts
        int32_t value = starts[static_cast<std::size_t>(below(static_cast<int>(starts.size())))];
        const int row = below(3) == 0 ? 1 + below(25) : 16;
        const int column = below(3) == 0 ? 1 + below(80) : 28;
        for (int n = below(30); n > 0; --n) {
          operations.push_back({Operation::kPosition, row, column});
          operations.push_back(
              {Operation::kInt32, value, 0, below(8) == 0 ? ItemEnd::Open : ItemEnd::Closed});
          value = static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
        }
        break;
      }
      case 2:
        operations.push_back({Operation::kPosition, below(5) == 0 ? 0 : 1 + below(25),
                              below(5) == 0 ? 0 : 1 + below(80)});
        break;
      case 3:
        operations.push_back({Operation::kColours, below(32), below(16)});
        break;
      case 4:
        operations.push_back({Operation::kInt32, static_cast<int>(random()), 0, anyEnd()});
        break;
      case 5:
        operations.push_back({Operation::kInt16, below(65536) - 32768, 0, anyEnd()});
        break;
      case 6:
        operations.push_back({Operation::kText, 0, 0, anyEnd(), anyText()});
        break;
      case 7:
        operations.push_back({Operation::kBlanks, below(100) - 5});
        break;
      case 8:
        if (below(4) == 0) operations.push_back({Operation::kClear});
        break;
      case 9:
        operations.push_back({Operation::kBell});
        break;
      case 10:
        operations.push_back({Operation::kTeletype, 0, 0, ItemEnd::Open, anyText()});
        break;
      case 11:
        operations.push_back({Operation::kPresent, below(2)});
        break;
      case 12:
        if (below(20) == 0) operations.push_back({Operation::kCommand});
        break;
      default:
        operations.push_back({Operation::kLook});
        break;
    }
  }
  return operations;
}

// What a look at the screen sees.
struct Seen {
  ScreenCells cells;
  int row, column, foreground, background;
  bool operator==(const Seen&) const = default;
};

Seen Look() {
  const ScreenModel& screen = TheScreen();
  return {CellsOnScreen(), screen.row, screen.column, screen.foreground, screen.background};
}

// How the numbers of a run are written: as numbers, or as their texts, which
// take the step-by-step path for items.
enum class Numbers { AsNumbers, AsTexts };

// Runs `operations` on a fresh screen off the console; gives what each look
// saw and the screen at the end, and puts what went to standard output into
// `output`.
std::vector<Seen> RunOperations(const std::vector<Operation>& operations, Numbers numbers,
                                std::string& output) {
  const bool plain = numbers == Numbers::AsTexts;
  StartScreen(false);
  std::vector<Seen> seen;
  output = Captured([&] {
    for (const Operation& op : operations) {
      switch (op.kind) {
        case Operation::kPosition:
          SetPosition(op.a == 0 ? std::nullopt : std::optional<int>(op.a),
                      op.b == 0 ? std::nullopt : std::optional<int>(op.b));
          break;
        case Operation::kColours:
          SetColors(op.a, op.b);
          break;
        case Operation::kInt32:
        case Operation::kInt16:
          if (plain) {
            Write(testing::NumberItem(op.a), op.end);
          } else if (op.kind == Operation::kInt32) {
            WriteInt32(op.a, op.end);
          } else {
            WriteInt16(static_cast<int16_t>(op.a), op.end);
          }
          break;
        case Operation::kText:
          Write(op.text, op.end);
          break;
        case Operation::kBlanks:
          WriteBlanks(static_cast<int16_t>(op.a));
          break;
        case Operation::kClear:
          ClearScreen();
          break;
        case Operation::kBell:
          SoundBell();
          break;
        case Operation::kTeletype:
          WriteTeletype(op.text);
          break;
        case Operation::kPresent:
          PresentScreen(op.a == 0 ? Present::WhenDue : Present::Now);
          break;
        case Operation::kCommand:
          RunCommand(ByteString("dir"));
          break;
        case Operation::kLook:
          seen.push_back(Look());
          break;
      }
    }
  });
  seen.push_back(Look());
  return seen;
}

// The number item's fast path (its cells filled in only when something
// writes, moves or shows cells; its bytes for standard output made directly)
// against the plain path, over random mixes of screen operations: every cell,
// the print position and the colours at every look, and every byte written.
TEST_F(ScreenTest, NumberFastPathMatchesThePlainPathInEveryCellAndByte) {
  testing::TempDrive drive;
  platform::SetDriveRoot(drive.Root());
  testing::WriteHostFile(drive.Path("QUIET.SH"), "#!/bin/sh\n", 0755);
  testing::EnvironmentEntry comspec("COMSPEC", "C:\\QUIET.SH");
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const std::vector<Operation> operations = RandomOperations(seed, 1500);
    std::string fastOutput, plainOutput;
    const std::vector<Seen> fast = RunOperations(operations, Numbers::AsNumbers, fastOutput);
    const std::vector<Seen> plain = RunOperations(operations, Numbers::AsTexts, plainOutput);
    ASSERT_EQ(fast.size(), plain.size());
    for (std::size_t i = 0; i < fast.size(); ++i) {
      ASSERT_EQ(fast[i].cells, plain[i].cells) << "look " << i;
      ASSERT_EQ(fast[i], plain[i]) << "look " << i;
    }
    ASSERT_EQ(fastOutput, plainOutput);
  }
}

// Long runs of the line count, as a file of many lines makes them: the items
// that wait for standard output cross its buffer's end and a digit more, and
// are broken into by other writes, a colour change, a look and a present. The
// bytes and the looks are those of the plain path.
TEST_F(ScreenTest, LongRunsOfTheLineCountMatchThePlainPath) {
  std::vector<Operation> operations;
  const auto run = [&](int32_t first, int lines, int row) {
    for (int32_t value = first; value < first + lines; ++value) {
      operations.push_back({Operation::kPosition, row, 28});
      operations.push_back({Operation::kInt32, value, 0, ItemEnd::Closed});
    }
  };
  run(1, 20000, 16);
  operations.push_back({Operation::kText, 0, 0, ItemEnd::Open, "Datei"});
  run(20001, 3000, 16);
  operations.push_back({Operation::kColours, 14, 1});
  run(23001, 77010, 16);  // past 99,999
  operations.push_back({Operation::kLook});
  run(100011, 5000, 16);
  operations.push_back({Operation::kPresent, 1});
  run(105011, 4000, 23);  // the row below is the last that does not scroll
  run(109011, 100, 24);   // this one scrolls
  operations.push_back({Operation::kBell});
  run(109111, 9000, 16);
  std::string fastOutput, plainOutput;
  const std::vector<Seen> fast = RunOperations(operations, Numbers::AsNumbers, fastOutput);
  const std::vector<Seen> plain = RunOperations(operations, Numbers::AsTexts, plainOutput);
  ASSERT_EQ(fast.size(), plain.size());
  for (std::size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i], plain[i]) << "look " << i;
  EXPECT_GT(fastOutput.size(), 4u * 65536u);
  EXPECT_EQ(fastOutput, plainOutput);
}

TEST(FixedTexts, BannerRowsAreFortyOneBlockGlyphsOrBlanks) {
  for (int row = 1; row <= kBannerRowCount; ++row) {
    const std::string_view line = BannerRow(row);
    EXPECT_EQ(line.size(), 41u) << row;
    int blocks = 0;
    for (const char byte : line) {
      const auto code = static_cast<uint8_t>(byte);
      EXPECT_TRUE(code == 32 || code == 219 || code == 220 || code == 223)
          << row << ": " << int{code};
      blocks += code != 32;
    }
    EXPECT_GT(blocks, 10) << row;
  }
}

}  // namespace
}  // namespace kal
