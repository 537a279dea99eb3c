// The whole program on a real terminal: build/kalmiron started from a shell in
// an 80 x 25 tmux pane (UTF-8, TERM as tmux sets it) on a temporary drive,
// watched from outside through what the pane shows.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/shown_texts.h"
#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::ExpectEndedAndRestored;
using testing::kContinuePrompt;
using testing::kKeyPrompt;
using testing::kKeyPromptUp;
using testing::kProgram;
using testing::PaneCells;
using testing::TempDirectory;
using testing::TmuxPane;
using testing::WatchedProgram;

constexpr std::string_view kTitle = "         KALMIRON V1.0 -  Unicode-ANSI-Konverter";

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
      EXPECT_TRUE(program->Pane().WaitForText(kKeyPromptUp)) << program->Pane().Screen();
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
  EXPECT_EQ(CellText(cells, 22, 5, 71), kKeyPrompt);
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
  EXPECT_EQ(CellText(cells, 22, 5, 71), kKeyPrompt);
  EXPECT_EQ(CellText(cells, 1, 1, kTitle.size()), kTitle);

  program->Pane().SendKeys({"Escape"});
  ExpectEndedAndRestored(*program, 0);
}

// Every way the program ends at the key prompt, each with its exit status,
// and the terminal left as it was found. Any key other than Enter ends it; a
// stop signal ends it through the stop; a signal that kills it without the
// stop (SIGQUIT, or a fault) still leaves the terminal restored, and that
// signal ends the process. Where a row types keys without a code first, the
// wait must go on past them: the Enter after them starts a new pass.
TEST_F(ProgramOnTmux, EachEndAtTheKeyPromptGivesItsStatusAndRestoresTheTerminal) {
  MakeTmp();
  struct End {
    std::string what;
    std::vector<std::string> keysWithoutACode;  // typed first, by tmux's names
    std::string key;                            // the key that ends it ...
    bool literal = false;                       // ... as text rather than a name
    int signal = 0;                             // a signal instead of a key
    int status = 0;
  };
  std::vector<End> ends{
      {"Escape", {}, "Escape", false, 0, 0},
      {"q", {}, "q", true, 0, 0},
      {"F1", {}, "F1", false, 0, 0},
      {"Ctrl-C", {}, "C-c", false, 0, 0},
      {"keys without a code, then x", {"C-Up", "M-,"}, "x", true, 0, 0},
      {"SIGTERM", {}, "", false, SIGTERM, 128 + SIGTERM},
      {"SIGINT", {}, "", false, SIGINT, 128 + SIGINT},
      {"SIGHUP", {}, "", false, SIGHUP, 128 + SIGHUP},
      {"SIGUSR1", {}, "", false, SIGUSR1, 128 + SIGUSR1},
      {"SIGUSR2", {}, "", false, SIGUSR2, 128 + SIGUSR2},
      {"SIGALRM", {}, "", false, SIGALRM, 128 + SIGALRM},
      {"SIGVTALRM", {}, "", false, SIGVTALRM, 128 + SIGVTALRM},
      {"SIGPROF", {}, "", false, SIGPROF, 128 + SIGPROF},
      {"SIGXCPU", {}, "", false, SIGXCPU, 128 + SIGXCPU},
      {"SIGPWR", {}, "", false, SIGPWR, 128 + SIGPWR},
      {"SIGIO", {}, "", false, SIGIO, 128 + SIGIO},
      {"SIGSTKFLT", {}, "", false, SIGSTKFLT, 128 + SIGSTKFLT},
      {"SIGRTMIN", {}, "", false, SIGRTMIN, 128 + SIGRTMIN},
      {"SIGQUIT", {}, "", false, SIGQUIT, 128 + SIGQUIT},
      {"SIGTRAP", {}, "", false, SIGTRAP, 128 + SIGTRAP},
      {"SIGSYS", {}, "", false, SIGSYS, 128 + SIGSYS},
  };
#if !defined(__SANITIZE_ADDRESS__)  // the other faults belong to the sanitizer's own handler there
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    ends.push_back({strsignal(fault), {}, "", false, fault, 128 + fault});
  }
#endif
  for (const End& end : ends) {
    SCOPED_TRACE(end.what);
    auto program = Start();
    TmuxPane& pane = program->Pane();
    if (!end.keysWithoutACode.empty()) {
      testing::WriteHostFile(drive_.Path("TMP/NEU.TXT"), testing::Utf16("Hallo"));
      for (const std::string& key : end.keysWithoutACode) pane.SendKeys({key});
      pane.SendKeys({"Enter"});
      EXPECT_TRUE(TmuxPane::WaitUntil([&] {
        const std::string screen = pane.Screen();
        return screen.find("Fertig! 1 Datei(en)") != std::string::npos &&
               screen.find(kKeyPromptUp) != std::string::npos;
      })) << pane.Screen();
      EXPECT_EQ(pane.Screen().find("EXIT="), std::string::npos) << pane.Screen();
      std::filesystem::remove(drive_.Path("TMP/NEU.TXT"));
    }
    if (end.signal != 0) {
      ASSERT_GT(program->Pid(), 0);
      ASSERT_EQ(kill(program->Pid(), end.signal), 0);
    } else {
      pane.SendKeys({end.key}, end.literal);
    }
    ExpectEndedAndRestored(*program, end.status);
  }
}

TEST_F(ProgramOnTmux, AFatalReportStaysReadableOnTheRestoredTerminal) {
  // No C:\TMP: the pass fails and the program ends with its report.
  auto program = Start(false);
  ASSERT_TRUE(program->Pane().WaitForText(kContinuePrompt)) << program->Pane().Screen();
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
  EXPECT_EQ(screen.find(kContinuePrompt), std::string::npos) << screen;
  EXPECT_EQ(program->ModesAfter(), program->ModesBefore());
}

// What the program sends to a terminal of its own (a pseudo-terminal of
// 80 x 25, read by the test) until `until` shows in it; Escape is typed then.
std::string TerminalBytesUntil(const std::string& drive, std::string_view until) {
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
  posix_spawn_file_actions_addclose(&actions, master);
  std::string driveEntry = "KALMIRON_DRIVE_C=" + drive;
  std::string term = "TERM=xterm", locale = "LC_ALL=C.UTF-8";
  char* env[] = {driveEntry.data(), term.data(), locale.data(), nullptr};
  std::string name = kProgram;
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  const bool started = posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv, env) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(slave);
  std::string bytes;
  if (started) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[4096];
    while (bytes.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd readable{master, POLLIN, 0};
      if (poll(&readable, 1, 100) <= 0) continue;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (write(master, "\x1b", 1) != 1) kill(pid, SIGTERM);
    // Read on until the program has ended, so it never waits on a full terminal.
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    waitpid(pid, nullptr, 0);
  }
  close(master);
  return bytes;
}

// The bell ends the pass's last frame: the last file's name and line count
// are on the terminal before the bell rings, not a frame later.
TEST(BellOnTheConsole, RingsAfterTheFrameItBelongsTo) {
  TempDirectory drive;
  std::filesystem::create_directory(drive.Path("TMP"));
  testing::WriteHostFile(drive.Path("TMP/NEU.TXT"), std::string("\xFF\xFEH\0i\0", 6));
  const std::string bytes = TerminalBytesUntil(drive.Root(), "Fertig!");
  const std::size_t bell = bytes.find('\a');
  ASSERT_NE(bell, std::string::npos) << ::testing::PrintToString(bytes);
  EXPECT_LT(bytes.find("NEU.TXT"), bell) << ::testing::PrintToString(bytes);
  EXPECT_EQ(bytes.find('\a', bell + 1), std::string::npos);
}

}  // namespace
}  // namespace kal
