// The screen's colours and attributes on a real terminal (tmux): none of them
// is left on the terminal after the program, whatever the terminal can do,
// and NO_COLOR asks for the rendering of a terminal without colours.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/shown_texts.h"
#include "tests/test_support.h"
#include "tests/tmux_pane.h"

namespace kal {
namespace {

using testing::PaneCells;
using testing::WatchedProgram;

using testing::kProgram;

class TerminalRendition : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }

  testing::TempDirectory drive_;
};

// Each cell of `cells` that has a colour or an attribute, as "row,column".
std::vector<std::string> CellsWithRendition(const PaneCells& cells) {
  std::vector<std::string> marked;
  for (std::size_t row = 0; row < cells.size(); ++row) {
    for (std::size_t column = 0; column < cells[row].size(); ++column) {
      const testing::PaneCell& cell = cells[row][column];
      if (cell.foreground != -1 || cell.background != -1 || cell.bold || cell.blink || cell.reverse)
        marked.push_back(std::to_string(row + 1) + "," + std::to_string(column + 1));
    }
  }
  return marked;
}

// After a normal end and after a fatal report (no C:\TMP: error 76, its
// continue prompt, a key), on a terminal with an alternate screen and on two
// without one, where the program's screen would otherwise stay.
TEST_F(TerminalRendition, NoCellKeepsAColourOrAnAttributeAfterTheEnd) {
  for (const std::string term : {"xterm-256color", "linux", "vt100"}) {
    for (const bool failing : {false, true}) {
      SCOPED_TRACE(term + (failing ? ", after a report" : ", after a pass"));
      if (failing) {
        std::filesystem::remove_all(drive_.Path("TMP"));
      } else {
        std::filesystem::create_directories(drive_.Path("TMP"));
      }
      WatchedProgram program(kProgram, {"TERM=" + term, "KALMIRON_DRIVE_C=" + drive_.Root()});
      ASSERT_TRUE(
          program.Pane().WaitForText(failing ? testing::kContinuePrompt : testing::kKeyPromptUp))
          << program.Pane().Screen();
      // Keys typed before the continue prompt's pause has ended are dropped:
      // type until one counts.
      std::optional<int> status;
      for (int tries = 0; tries < 20 && !status; ++tries) {
        program.Pane().SendKeys({"x"}, true);
        status = program.WaitForExit(300);
      }
      EXPECT_EQ(status, std::optional<int>(failing ? 76 : 0)) << program.Pane().Screen();
      EXPECT_EQ(CellsWithRendition(program.Pane().Cells()), std::vector<std::string>{})
          << program.Pane().Screen();
      EXPECT_EQ(program.Pane().Screen().find("KALMIRON V1.0"), std::string::npos)
          << program.Pane().Screen();
    }
  }
}

// NO_COLOR set and not empty: no cell has a colour; what stands on a
// background is reversed, as on a terminal without colours. Set but empty, it
// asks for nothing.
TEST_F(TerminalRendition, NoColourAsksForTheRenderingWithoutColours) {
  std::filesystem::create_directories(drive_.Path("TMP"));
  for (const std::string noColour : {"1", ""}) {
    SCOPED_TRACE("NO_COLOR=" + noColour);
    WatchedProgram program(kProgram, {"TERM=xterm-256color", "NO_COLOR=" + noColour,
                                      "KALMIRON_DRIVE_C=" + drive_.Root()});
    ASSERT_TRUE(program.Pane().WaitForText(testing::kKeyPromptUp)) << program.Pane().Screen();
    const PaneCells cells = program.Pane().Cells();
    ASSERT_GE(cells.size(), 25u);
    const testing::PaneCell& title = cells[0][10];   // bright white on red
    const testing::PaneCell& inside = cells[8][10];  // black on light grey
    if (noColour.empty()) {
      EXPECT_EQ(title.background, 1);
      EXPECT_EQ(inside.background, 7);
      EXPECT_FALSE(title.reverse);
    } else {
      int coloured = 0;
      for (const auto& row : cells) {
        for (const testing::PaneCell& cell : row)
          coloured += cell.foreground != -1 || cell.background != -1;
      }
      EXPECT_EQ(coloured, 0);
      EXPECT_TRUE(title.reverse);
      EXPECT_TRUE(title.bold);
      EXPECT_TRUE(inside.reverse);
      EXPECT_FALSE(inside.bold);
    }
    program.Pane().SendKeys({"Escape"});
    EXPECT_EQ(program.WaitForExit(), std::optional<int>(0));
  }
}

}  // namespace
}  // namespace kal
