// The renderer and the keyboard on a real terminal: this test binary, started
// again inside a tmux pane as a small rig, draws a known cell grid through
// OpenTerminal/DrawTerminal, shows every key ReadKey returns, and puts the
// terminal back; the tests watch the pane from outside.

#include "platform/console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/console/keyboard.h"
#include "platform/host/host_console.h"
#include "tests/tmux_pane.h"

namespace kal::platform {
namespace {

using testing::PaneCells;
using testing::TmuxPane;

// Row 5 of the rig's grid: these codes from column 1 on.
constexpr uint8_t kGlyphCodes[] = {219, 223, 220, 132, 148, 129, 142, 153,
                                   154, 225, 201, 205, 187, 1,   127, 27};
constexpr std::string_view kGlyphsUtf8 =
    "\u2588\u2580\u2584\u00E4\u00F6\u00FC\u00C4\u00D6\u00DC\u00DF\u2554\u2550\u2557\u263A\u2302"
    "\u2190";
constexpr std::string_view kGlyphsAscii = "#\"_aouAOUs+=+o^<";

// The report the rig writes on the restored terminal (code page 437), and how
// it reads there: ESC shows as its glyph, so "[31m" stays plain text.
constexpr std::string_view kReport =
    "\r\nBericht: Gr\x94\xE1"
    "e \xDB\x1B[31m\r\n";
constexpr std::string_view kReportUtf8 = "Bericht: Gr\u00F6\u00DFe \u2588\u2190[31m";
constexpr std::string_view kReportAscii = "Bericht: Grose #<[31m";

void Put(CellGrid& cells, int row, int column, std::string_view text, uint8_t attribute) {
  for (const char c : text) {
    if (column > kColumns) break;
    cells[CellIndex(row, column)] = Cell{static_cast<uint8_t>(c), attribute};
    ++column;
  }
}

// The grid the rig draws: black on grey, a title in white on red, the 16
// foregrounds on black (row 3), the 8 backgrounds under white (row 4), glyphs
// (row 5), a blinking cell (row 6), a cell in the bottom-right corner.
CellGrid RigPattern() {
  CellGrid cells;
  cells.fill(Cell{' ', 0x70});
  Put(cells, 1, 1, std::string(80, ' '), 0x4F);
  Put(cells, 1, 10, "KALMIRON RIG", 0x4F);
  for (int fg = 0; fg < 16; ++fg)
    Put(cells, 3, fg + 1, std::string(1, static_cast<char>('A' + fg)), static_cast<uint8_t>(fg));
  for (int bg = 0; bg < 8; ++bg) {
    Put(cells, 4, bg + 1, std::string(1, static_cast<char>('a' + bg)),
        static_cast<uint8_t>(bg << 4 | 15));
  }
  Put(cells, 5, 1, std::string(std::begin(kGlyphCodes), std::end(kGlyphCodes)), 0x70);
  Put(cells, 6, 1, "X", 0x87);
  Put(cells, 6, 2, "Y", 0x07);
  Put(cells, 25, 80, "Z", 0x1F);
  return cells;
}

// The rig: runs in the pane, with the pane as standard input and output, and
// draws as the program does: in full when the grid changed, before it waits.
// Keys: "Q" ends it, "c" toggles the cursor at row 10, column 40, "b" beeps,
// "f" writes row 22 twice in quick succession (the second draw falls under
// the frame limit and must come with a later draw); every key is shown on
// row 24 as "KEY <hex bytes> #<count>".
int RunRig() {
  InstallStopSignals();
  OpenKeyboard();
  if (!OpenTerminal()) {
    CloseKeyboard();
    WriteStandardOutput("OPEN-FAILED\r\n");
    return 3;
  }
  CellGrid cells = RigPattern();
  ScreenImage image{&cells, 10, 40, false};
  DrawTerminal(image, true);
  bool drawAgain = false;
  int count = 0;
  while (PendingStopSignal() == 0) {
    // A draw skipped by the frame limit is offered again well past the limit,
    // which the renderer measures with a coarse clock; otherwise the rig
    // sleeps until a key comes, as the program does.
    const std::optional<std::string> key = ReadKey(drawAgain ? 60 : -1);
    if (drawAgain) {
      DrawTerminal(image, false);
      drawAgain = false;
    }
    if (!key) continue;
    if (*key == "Q") break;
    if (*key == "c") image.cursorShown = !image.cursorShown;
    if (*key == "b") BeepTerminal();
    if (*key == "f") {
      Put(cells, 22, 2, "FRAME-A", 0x70);
      DrawTerminal(image, false);
      Put(cells, 22, 2, "FRAME-B", 0x70);
      DrawTerminal(image, false);
      drawAgain = true;
    }
    std::string shown = "KEY";
    char hex[4];
    for (const char c : *key) {
      std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
      shown += hex;
    }
    if (key->empty()) shown += " none";
    shown += " #" + std::to_string(++count);
    Put(cells, 24, 2, shown + std::string(40, ' '), 0x70);
    if (*key != "f") DrawTerminal(image, true);
  }
  DrawTerminal(image, true);
  CloseTerminal();
  CloseTerminal();  // a second close changes nothing
  CloseKeyboard();
  CloseKeyboard();
  WriteOnRestoredTerminal(kReport);
  return 0;
}

// Started as the rig, this binary runs it and ends before any test.
class RigStart : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("KALMIRON_TERMINAL_RIG") != nullptr) _exit(RunRig());
  }
};
[[maybe_unused]] ::testing::Environment* const TheRigStart =
    ::testing::AddGlobalTestEnvironment(new RigStart);

std::string OwnExecutable() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// A pane running the rig under `term`.
class RigPane : public testing::WatchedProgram {
 public:
  RigPane(const std::string& term, const std::vector<std::string>& paneEnvironment)
      : WatchedProgram(OwnExecutable(), {"TERM=" + term, "KALMIRON_TERMINAL_RIG=1"},
                       paneEnvironment) {}

  /// Waits until the rig's grid is on the pane.
  bool WaitForPattern() { return Pane().Started() && Pane().WaitForText("KALMIRON RIG"); }
};

class TerminalOnTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TerminalOnTmux, DrawsCellsInTheirColoursAndAttributes) {
  struct Case {
    std::string term;
    bool sixteenColours;  // bright foregrounds as colours 8-15, else as bold
  };
  // The PC colours 0-7 as terminal colours.
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (const Case& c : {Case{"tmux-256color", true}, Case{"screen", false}}) {
    SCOPED_TRACE(c.term);
    RigPane rig(c.term, {});
    ASSERT_TRUE(rig.WaitForPattern());
    const PaneCells cells = rig.Pane().Cells();
    ASSERT_GE(cells.size(), 25u);
    for (int fg = 0; fg < 16; ++fg) {
      const testing::PaneCell& cell = cells[2][static_cast<std::size_t>(fg)];
      EXPECT_EQ(cell.text, std::string(1, static_cast<char>('A' + fg)));
      const int expected = kAnsi[fg & 7] + (c.sixteenColours && fg >= 8 ? 8 : 0);
      EXPECT_EQ(cell.foreground, expected) << "PC foreground " << fg;
      EXPECT_EQ(cell.bold, !c.sixteenColours && fg >= 8) << "PC foreground " << fg;
      EXPECT_EQ(cell.background, 0) << "PC foreground " << fg;
    }
    for (int bg = 0; bg < 8; ++bg) {
      const testing::PaneCell& cell = cells[3][static_cast<std::size_t>(bg)];
      EXPECT_EQ(cell.background, kAnsi[bg]) << "PC background " << bg;
      EXPECT_EQ(cell.foreground, c.sixteenColours ? 15 : 7) << "PC background " << bg;
    }
    const testing::PaneCell& title = cells[0][9];
    EXPECT_EQ(title.text, "K");
    EXPECT_EQ(title.background, 1);         // red
    EXPECT_EQ(cells[1][40].background, 7);  // black on light grey
    EXPECT_EQ(cells[1][40].foreground, 0);
    EXPECT_TRUE(cells[5][0].blink);
    EXPECT_FALSE(cells[5][1].blink);
    EXPECT_EQ(cells[24][79].text, "Z");      // the bottom-right corner is drawn too
    EXPECT_EQ(cells[24][79].background, 4);  // blue
    EXPECT_EQ(rig.Pane().Format("#{alternate_on} #{cursor_flag}"),
              "1 0");  // alternate screen, cursor hidden
  }
}

TEST_F(TerminalOnTmux, ShowsGlyphsInUtf8AndStandInsOtherwise) {
  struct Case {
    std::string locale;
    std::string_view glyphs;
    std::string_view report;
  };
  for (const Case& c :
       {Case{"C.UTF-8", kGlyphsUtf8, kReportUtf8}, Case{"C", kGlyphsAscii, kReportAscii}}) {
    SCOPED_TRACE(c.locale);
    RigPane rig("tmux-256color", {"LANG=" + c.locale, "LC_ALL=" + c.locale});
    ASSERT_TRUE(rig.WaitForPattern());
    const std::vector<std::string> rows = rig.Pane().Rows();
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[4].substr(0, c.glyphs.size()), c.glyphs);
    rig.Pane().SendKeys({"Q"}, true);
    ASSERT_EQ(rig.WaitForExit(), std::optional<int>(0)) << rig.Pane().Screen();
    EXPECT_NE(rig.Pane().Screen().find(c.report), std::string::npos) << rig.Pane().Screen();
  }
}

// A key sent to the rig and what the rig shows for it.
struct KeyCase {
  std::string key;  // tmux key name, text with kLiteral, hex bytes with kBytes
  std::string shown;
  enum Form { kName, kLiteral, kBytes } form = kName;
};

// Sends each key in turn and checks that the rig shows its PC code.
void ExpectKeysShown(RigPane& rig, const std::vector<KeyCase>& cases) {
  int count = 0;
  for (const KeyCase& c : cases) {
    if (c.form == KeyCase::kBytes) {
      rig.Pane().Tmux({"send-keys", "-t", "main", "-H", c.key}, false);
    } else {
      rig.Pane().SendKeys({c.key}, c.form == KeyCase::kLiteral);
    }
    const std::string expected = "KEY " + c.shown + " #" + std::to_string(++count);
    const bool shown = TmuxPane::WaitUntil(
        [&] {
          const std::vector<std::string> rows = rig.Pane().Rows();
          return rows.size() > 23 &&
                 rows[23].find(" #" + std::to_string(count)) != std::string::npos;
        },
        5000);
    ASSERT_TRUE(shown) << "no key seen for " << c.key;
    EXPECT_EQ(rig.Pane().Rows()[23].substr(1, expected.size()), expected) << c.key;
  }
}

TEST_F(TerminalOnTmux, KeysArriveAsPcCodes) {
  RigPane rig("tmux-256color", {});
  ASSERT_TRUE(rig.WaitForPattern());
  ExpectKeysShown(rig, {
                           {"Enter", "0D"},
                           {"KPEnter", "0D"},
                           {"Escape", "1B"},
                           {"Tab", "09"},
                           {"BTab", "00 0F"},
                           {"BSpace", "08"},
                           {"C-c", "03"},
                           {"C-s", "13"},
                           {"C-q", "11"},
                           {"C-a", "01"},
                           {"x", "78"},
                           {"7", "37"},
                           {"F1", "00 3B"},
                           {"F5", "00 3F"},
                           {"F10", "00 44"},
                           {"F11", "00 85"},
                           {"F12", "00 86"},
                           {"S-F1", "00 54"},
                           {"C-F5", "00 62"},
                           {"M-F2", "00 69"},
                           {"S-F12", "00 88"},
                           {"Up", "00 48"},
                           {"Down", "00 50"},
                           {"Left", "00 4B"},
                           {"Right", "00 4D"},
                           {"Home", "00 47"},
                           {"End", "00 4F"},
                           {"PPage", "00 49"},
                           {"NPage", "00 51"},
                           {"IC", "00 52"},
                           {"DC", "00 53"},
                           {"S-Up", "00 48"},
                           {"C-Left", "00 73"},
                           {"C-Right", "00 74"},
                           {"C-Home", "00 77"},
                           {"C-End", "00 75"},
                           {"C-PPage", "00 84"},
                           {"C-NPage", "00 76"},
                           {"M-q", "00 10"},
                           {"M-m", "00 32"},
                           {"M-1", "00 78"},
                           {"M-0", "00 81"},
                           {"M--", "00 82"},
                           {"M-=", "00 83"},
                           {"C-Up", "none"},
                           {"M-Up", "none"},
                           {"M-,", "none"},
                           {"\u00E4", "84", KeyCase::kLiteral},
                           {"\u00DC", "9A", KeyCase::kLiteral},
                           {"\u00DF", "E1", KeyCase::kLiteral},
                           {"\u20AC", "none", KeyCase::kLiteral},
                       });
}

// In a locale of a single-byte set the terminal sends a typed ä as the one
// byte E4; it is the same key as in UTF-8.
TEST_F(TerminalOnTmux, KeysOfALatin1LocaleArriveAsPcCodes) {
  const testing::MadeLocale latin1("de_DE", "ISO-8859-1");
  if (!latin1.Made()) GTEST_SKIP() << "localedef cannot make de_DE.ISO-8859-1";
  RigPane rig("tmux-256color", latin1.Environment());
  ASSERT_TRUE(rig.WaitForPattern()) << rig.Pane().Screen();
  ExpectKeysShown(rig, {
                           {"e4", "84", KeyCase::kBytes},    // ä
                           {"d6", "99", KeyCase::kBytes},    // Ö
                           {"df", "E1", KeyCase::kBytes},    // ß
                           {"bd", "AB", KeyCase::kBytes},    // ½
                           {"a4", "none", KeyCase::kBytes},  // ¤
                           {"Enter", "0D"},
                           {"F1", "00 3B"},
                       });
}

TEST_F(TerminalOnTmux, RedrawsOnResizeAndTellsWhenTooSmall) {
  RigPane rig("tmux-256color", {});
  ASSERT_TRUE(rig.WaitForPattern());
  TmuxPane& pane = rig.Pane();
  const std::string notice = "Fenster zu klein: 80 x 25 ben\u00F6tigt";

  pane.Resize(60, 20);
  ASSERT_TRUE(TmuxPane::WaitUntil([&] {
    const std::vector<std::string> rows = pane.Rows();
    return rows.size() == 20 && rows[19].starts_with(notice);
  })) << pane.Screen();
  std::vector<std::string> rows = pane.Rows();
  EXPECT_EQ(rows[0], "         KALMIRON RIG");
  EXPECT_EQ(rows[2], "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(pane.Cells()[19][0].background, 1);  // the notice in white on red

  pane.Resize(100, 30);
  ASSERT_TRUE(TmuxPane::WaitUntil([&] {
    const PaneCells cells = pane.Cells();
    return cells.size() == 30 && cells[24][79].text == "Z";
  })) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("Fenster zu klein"), std::string::npos);
  rows = pane.Rows();
  EXPECT_EQ(rows[4].substr(0, kGlyphsUtf8.size()), kGlyphsUtf8);
}

TEST_F(TerminalOnTmux, ADrawSkippedByTheFrameLimitComesWithALaterOne) {
  RigPane rig("tmux-256color", {});
  ASSERT_TRUE(rig.WaitForPattern());
  rig.Pane().SendKeys({"f"}, true);
  EXPECT_TRUE(TmuxPane::WaitUntil([&] {
    const std::vector<std::string> rows = rig.Pane().Rows();
    return rows.size() > 23 && rows[21].find("FRAME-B") != std::string::npos &&
           rows[23].find("#1") != std::string::npos;
  })) << rig.Pane().Screen();
}

TEST_F(TerminalOnTmux, ShowsTheCursorWhereAskedAndRestoresTheTerminal) {
  RigPane rig("tmux-256color", {});
  ASSERT_TRUE(rig.WaitForPattern());
  TmuxPane& pane = rig.Pane();
  pane.SendKeys({"c"}, true);
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane.Format("#{cursor_flag}") == "1"; }));
  EXPECT_EQ(pane.Format("#{cursor_y} #{cursor_x}"), "9 39");
  pane.SendKeys({"c"}, true);
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane.Format("#{cursor_flag}") == "0"; }));

  pane.SendKeys({"Q"}, true);
  ASSERT_EQ(rig.WaitForExit(), std::optional<int>(0)) << pane.Screen();
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_TRUE(rig.ExitLineInDefaultColours());
  EXPECT_EQ(pane.Screen().find("KALMIRON RIG"), std::string::npos);  // the main screen is back
  EXPECT_FALSE(rig.ModesBefore().empty());
  EXPECT_EQ(rig.ModesAfter(), rig.ModesBefore());
}

TEST_F(TerminalOnTmux, AnUnknownTerminalIsRefusedAndLeftAsItWas) {
  RigPane rig("kalmiron-no-such-terminal", {});
  ASSERT_TRUE(rig.Pane().Started());
  ASSERT_EQ(rig.WaitForExit(), std::optional<int>(3)) << rig.Pane().Screen();
  EXPECT_NE(rig.Pane().Screen().find("OPEN-FAILED"), std::string::npos);
  EXPECT_EQ(rig.Pane().Format("#{alternate_on}"), "0");
  EXPECT_EQ(rig.ModesAfter(), rig.ModesBefore());
}

// Off a terminal the renderer refuses, and the restored-terminal writer still
// writes its text.
TEST(Terminal, OffATerminalOpenRefusesAndReportsStillGetWritten) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    setenv("LC_ALL", "C.UTF-8", 1);
    const bool opened = OpenTerminal();
    DrawTerminal(ScreenImage{}, true);
    CloseTerminal();
    WriteOnRestoredTerminal(
        "Gr\x94\xE1"
        "e\r\n");
    _exit(opened ? 1 : 0);
  }
  close(pipeEnds[1]);
  std::string written;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    written.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "OpenTerminal claimed a pipe";
  EXPECT_EQ(written, "Gr\u00F6\u00DFe\r\n");
}

}  // namespace
}  // namespace kal::platform
