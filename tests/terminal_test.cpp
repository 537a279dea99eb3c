// The whole program on a real terminal: build/kalmiron started from a shell in
// an 80 x 25 tmux pane (UTF-8, TERM as tmux sets it) on a temporary drive,
// watched from outside through what the pane shows.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_pane.h"

namespace kal {
namespace {

using testing::ExpectEndedAndRestored;
using testing::kProgram;
using testing::PaneCells;
using testing::TempDirectory;
using testing::TmuxPane;
using testing::WatchedProgram;

constexpr std::string_view kTitle = "         KALMIRON V1.0 -  Unicode-ANSI-Konverter";
constexpr std::string_view kPrompt =
    "      [beliebige Taste]...Beenden     [Eing]...Neue Konvertierung      ";

// Terminal colour numbers as the pane reports them.
constexpr int kBlack = 0;
constexpr int kRed = 1;
constexpr int kBlue = 4;
constexpr int kLightGrey = 7;
constexpr int kBrightWhite = 15;

// The texts of `count` cells from 1-based `row` and `column` on.
std::string CellText(const PaneCells& cells, std::size_t row, std::size_t column,
                     std::size_t count) {
  std::string text;
  for (std::size_t c = column; c < column + count; ++c) text += cells[row - 1][c - 1].text;
  return text;
}

// The colours of the cell at 1-based `row` and `column` as "fg/bg".
std::string Colours(const PaneCells& cells, std::size_t row, std::size_t column) {
  const testing::PaneCell& cell = cells[row - 1][column - 1];
  return std::to_string(cell.foreground) + "/" + std::to_string(cell.background);
}

std::string Pair(int foreground, int background) {
  return std::to_string(foreground) + "/" + std::to_string(background);
}

class ProgramOnTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram;
  }

  // Starts the program on the drive and, unless told otherwise, waits for the
  // key prompt at the end of the first pass.
  std::unique_ptr<WatchedProgram> Start(bool waitForPrompt = true) {
    auto program = std::make_unique<WatchedProgram>(
        kProgram, std::vector<std::string>{"KALMIRON_DRIVE_C=" + drive_.Root()});
    if (waitForPrompt) {
      EXPECT_TRUE(program->Pane().WaitForText("[Eing]...Neue Konvertierung"))
          << program->Pane().Screen();
    }
    return program;
  }

  void MakeTmp() { std::filesystem::create_directory(drive_.Path("TMP")); }

  TempDirectory drive_;
};

TEST_F(ProgramOnTmux, PaintsTheConversionScreenInItsColours) {
  MakeTmp();
  auto program = Start();
  ASSERT_TRUE(program->Pane().WaitForText("Fertig!"));
  const PaneCells cells = program->Pane().Cells();
  ASSERT_GE(cells.size(), 25u);

  // Title bar and frame in bright white on red.
  EXPECT_EQ(CellText(cells, 1, 1, 80), std::string(kTitle) + std::string(80 - kTitle.size(), ' '));
  for (std::size_t column = 1; column <= 80; ++column) {
    EXPECT_EQ(Colours(cells, 1, column), Pair(kBrightWhite, kRed)) << "row 1, column " << column;
    EXPECT_EQ(Colours(cells, 25, column), Pair(kBrightWhite, kRed)) << "row 25, column " << column;
  }
  for (std::size_t row = 2; row <= 24; ++row) {
    const int leftForeground =
        row == 12 ? kBlack : kBrightWhite;  // the repainted frame cell of row 12
    EXPECT_EQ(Colours(cells, row, 1), Pair(leftForeground, kRed)) << "row " << row;
    EXPECT_EQ(Colours(cells, row, 80), Pair(kBrightWhite, kRed)) << "row " << row;
    EXPECT_EQ(Colours(cells, row, 2), Pair(kBlack, kLightGrey)) << "row " << row;
  }

  // Banner: block glyphs only, in columns 20 to 60 of rows 4 to 7.
  for (std::size_t row = 4; row <= 7; ++row) {
    bool drawn = false;
    for (std::size_t column = 20; column <= 60; ++column) {
      const std::string& glyph = cells[row - 1][column - 1].text;
      EXPECT_TRUE(glyph == " " || glyph == "\u2588" || glyph == "\u2580" || glyph == "\u2584")
          << "row " << row << ", column " << column << ": " << glyph;
      drawn = drawn || glyph != " ";
      EXPECT_EQ(Colours(cells, row, column), Pair(kBlack, kLightGrey));
    }
    EXPECT_TRUE(drawn) << "row " << row;
    EXPECT_EQ(cells[row - 1][18].text, " ");
    EXPECT_EQ(cells[row - 1][60].text, " ");
  }

  EXPECT_EQ(CellText(cells, 9, 4, 70),
            " Dieses Programm konvertiert alle im Verzeichnis C:\\TMP\\ vorgefundenen");
  EXPECT_EQ(CellText(cells, 10, 4, 69),
            " Unicode-Textdateien *.TXT ins Windows-ANSI-Format und hinterlegt sie");
  EXPECT_EQ(CellText(cells, 11, 4, 33), " dort im Unterverzeichnis ANSI\\ .");
  EXPECT_EQ(CellText(cells, 18, 5, 62),
            "Fertig! 0 Datei(en) konvertiert und in C:\\TMP\\ANSI\\ hinterlegt");
  EXPECT_EQ(Colours(cells, 18, 5), Pair(kBlack, kLightGrey));

  // The key prompt in bright white on blue at row 22, columns 5 to 75.
  EXPECT_EQ(CellText(cells, 22, 5, 71), kPrompt);
  for (std::size_t column = 5; column <= 75; ++column)
    EXPECT_EQ(Colours(cells, 22, column), Pair(kBrightWhite, kBlue));
  EXPECT_EQ(Colours(cells, 22, 4), Pair(kBlack, kLightGrey));
  EXPECT_EQ(Colours(cells, 22, 76), Pair(kBlack, kLightGrey));

  EXPECT_EQ(program->Pane().Format("#{alternate_on} #{cursor_flag}"),
            "1 0");  // alternate screen, no cursor
}

TEST_F(ProgramOnTmux, EnterRepaintsAndRunsANewPass) {
  MakeTmp();
  auto program = Start();
  ASSERT_TRUE(program->Pane().WaitForText("Fertig! 0 Datei(en)"));
  testing::WriteHostFile(drive_.Path("TMP/NEU.TXT"),
                         std::string("\xFF\xFEH\0a\0l\0l\0o\0\r\0\n\0", 16));
  program->Pane().SendKeys({"Enter"});
  ASSERT_TRUE(program->Pane().WaitForText("Fertig! 1 Datei(en)")) << program->Pane().Screen();
  const PaneCells cells = program->Pane().Cells();
  EXPECT_EQ(CellText(cells, 14, 5, 22), "Bearbeitete Datei   : ");
  EXPECT_EQ(CellText(cells, 14, 29, 7), "NEU.TXT");
  EXPECT_EQ(CellText(cells, 16, 5, 22), "Umgewandelte Zeilen : ");
  EXPECT_EQ(CellText(cells, 16, 28, 10),
            " 2        ");  // "Hallo" and the empty line after the final CR LF
  EXPECT_EQ(CellText(cells, 18, 5, 62),
            "Fertig! 1 Datei(en) konvertiert und in C:\\TMP\\ANSI\\ hinterlegt");
  // The second pass's directory message ("Verzeichnis existiert bereits") is
  // painted over by the repaint of row 12.
  EXPECT_EQ(CellText(cells, 12, 1, 80), std::string(80, ' '));
  EXPECT_EQ(CellText(cells, 22, 5, 71), kPrompt);
  EXPECT_EQ(CellText(cells, 1, 1, kTitle.size()), kTitle);

  program->Pane().SendKeys({"Escape"});
  ExpectEndedAndRestored(*program, 0);
}

TEST_F(ProgramOnTmux, AnyOtherKeyEndsTheProgramAndRestoresTheTerminal) {
  MakeTmp();
  struct Case {
    std::string key;
    bool literal;
  };
  for (const Case& c :
       {Case{"Escape", false}, Case{"q", true}, Case{"F1", false}, Case{"C-c", false}}) {
    SCOPED_TRACE(c.key);
    auto program = Start();
    program->Pane().SendKeys({c.key}, c.literal);
    ExpectEndedAndRestored(*program, 0);
  }
}

TEST_F(ProgramOnTmux, AKeyWithoutACodeDoesNotEndTheWait) {
  MakeTmp();
  auto program = Start();
  program->Pane().SendKeys({"C-Up"});
  program->Pane().SendKeys({"M-,"});
  usleep(300'000);
  EXPECT_EQ(program->Pane().Screen().find("EXIT="), std::string::npos);
  EXPECT_NE(program->Pane().Screen().find("Neue Konvertierung"), std::string::npos);
  program->Pane().SendKeys({"x"}, true);
  ExpectEndedAndRestored(*program, 0);
}

TEST_F(ProgramOnTmux, AStopSignalEndsTheProgramAndRestoresTheTerminal) {
  MakeTmp();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    auto program = Start();
    ASSERT_GT(program->Pid(), 0);
    ASSERT_EQ(kill(program->Pid(), signal), 0);
    ExpectEndedAndRestored(*program, 128 + signal);
  }
}

// A signal that kills the program without its stop (SIGQUIT, or a fault) still
// leaves the terminal as it was; the signal itself ends the process.
TEST_F(ProgramOnTmux, ADeadlySignalStillLeavesTheTerminalRestored) {
  MakeTmp();
#if defined(__SANITIZE_ADDRESS__)
  const std::vector<int> signals{SIGQUIT};  // faults belong to the sanitizer's own handler there
#else
  const std::vector<int> signals{SIGQUIT, SIGSEGV, SIGABRT};
#endif
  for (const int signal : signals) {
    SCOPED_TRACE(signal);
    auto program = Start();
    ASSERT_GT(program->Pid(), 0);
    ASSERT_EQ(kill(program->Pid(), signal), 0);
    ExpectEndedAndRestored(*program, 128 + signal);
  }
}

TEST_F(ProgramOnTmux, AFatalReportStaysReadableOnTheRestoredTerminal) {
  // No C:\TMP: the pass fails and the program ends with its report.
  auto program = Start(false);
  ASSERT_TRUE(program->Pane().WaitForText("Beliebige Taste zum Fortsetzen dr\u00FCcken"))
      << program->Pane().Screen();
  EXPECT_EQ(program->Pane().Format("#{alternate_on}"), "1");
  // Keys typed before the prompt's pause has ended are dropped: type until one counts.
  std::optional<int> status;
  for (int tries = 0; tries < 20 && !status; ++tries) {
    program->Pane().SendKeys({"x"}, true);
    status = program->WaitForExit(300);
  }
  ASSERT_TRUE(status.has_value()) << program->Pane().Screen();
  EXPECT_EQ(*status, 76);
  EXPECT_EQ(program->Pane().Format("#{alternate_on} #{cursor_flag}"), "0 1");
  // The report is written again on the restored terminal; the prompt, whose
  // key has been pressed, is not.
  const std::string screen = program->Pane().Screen();
  EXPECT_NE(screen.find("Pfad nicht gefunden in Modul KALMIRON an Adresse 4B41:"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Beliebige Taste zum Fortsetzen dr\u00FCcken"), std::string::npos)
      << screen;
  EXPECT_EQ(program->ModesAfter(), program->ModesBefore());
}

}  // namespace
}  // namespace kal
