// The screen's colours and attributes on a real terminal (tmux): none of them
// is left on the terminal after the program, whatever the terminal can do,
// and NO_COLOR asks for the rendering of a terminal without colours.

#include <gtest/gtest.h>

#include <csignal>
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

// After a normal end, after a fatal report (no C:\TMP: error 76, its
// continue prompt, a key) and after SIGQUIT, which ends the program at once
// by itself; on a terminal with an alternate screen and on two without one,
// where the program's screen would otherwise stay.
TEST_F(TerminalRendition, NoCellKeepsAColourOrAnAttributeAfterTheEnd) {
  struct End {
    std::string what;
    bool failing;  // no C:\TMP
    int signal;    // sent at the prompt instead of a key, or 0
    int status;
  };
  for (const std::string term : {"xterm-256color", "linux", "vt100"}) {
    for (const End& end : {End{"after a pass", false, 0, 0}, End{"after a report", true, 0, 76},
                           End{"after SIGQUIT", false, SIGQUIT, 128 + SIGQUIT}}) {
      SCOPED_TRACE(term + ", " + end.what);
      if (end.failing) {
        std::filesystem::remove_all(drive_.Path("TMP"));
      } else {
        std::filesystem::create_directories(drive_.Path("TMP"));
      }
      WatchedProgram program(kProgram, {"TERM=" + term, "KALMIRON_DRIVE_C=" + drive_.Root()});
      ASSERT_TRUE(program.Pane().WaitForText(end.failing ? testing::kContinuePrompt
                                                         : testing::kKeyPromptUp))
          << program.Pane().Screen();
      std::optional<int> status;
      if (end.signal != 0) {
        ASSERT_EQ(kill(program.Pid(), end.signal), 0);
        status = program.WaitForExit();
      }
      // Keys typed before the continue prompt's pause has ended are dropped:
      // type until one counts.
      for (int tries = 0; tries < 20 && !status; ++tries) {
        program.Pane().SendKeys({"x"}, true);
        status = program.WaitForExit(300);
      }
      EXPECT_EQ(status, std::optional<int>(end.status)) << program.Pane().Screen();
      EXPECT_EQ(CellsWithRendition(program.Pane().Cells()), std::vector<std::string>{})
          << program.Pane().Screen();
      EXPECT_EQ(program.Pane().Screen().find("KALMIRON V1.0"), std::string::npos)
          << program.Pane().Screen();
      EXPECT_EQ(program.Pane().Screen().find("$<"), std::string::npos) << program.Pane().Screen();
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
