// The Windows build's kalmiron.exe on a console under Wine, in an 80 x 25
// tmux pane, against build/kalmiron in a pane of its own on the same drive:
// the end screen's cells and colours are the same, Enter runs another pass,
// Escape leaves and the console is given back. Runs only where the Windows
// build (build-windows/, or KALMIRON_WINDOWS_BUILD) has linked kalmiron.exe.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::PaneCells;
using testing::ShellQuoted;
using testing::TempDirectory;
using testing::TempDrive;
using testing::TmuxPane;
using testing::Utf16;

std::string WindowsBuild() {
  const char* named = std::getenv("KALMIRON_WINDOWS_BUILD");
  return named != nullptr && *named != '\0' ? named : KALMIRON_SOURCE_DIR "/build-windows";
}

// Wine's console leaves the terminal's default colours for attribute 7 on 0;
// the Linux renderer names them. Both mean light grey on black here.
PaneCells WithDefaultColoursNamed(PaneCells cells) {
  for (auto& row : cells) {
    for (testing::PaneCell& cell : row) {
      if (cell.foreground == -1) cell.foreground = 7;
      if (cell.background == -1) cell.background = 0;
    }
  }
  return cells;
}

// Each cell that differs, as "row,column: 'text' fg/bg", 1-based.
std::string Differences(const PaneCells& onLinux, const PaneCells& onWine) {
  std::string found;
  for (std::size_t r = 0; r < onLinux.size() && r < onWine.size(); ++r) {
    for (std::size_t c = 0; c < onLinux[r].size() && c < onWine[r].size(); ++c) {
      const testing::PaneCell& a = onLinux[r][c];
      const testing::PaneCell& b = onWine[r][c];
      if (a.text == b.text && a.foreground == b.foreground && a.background == b.background)
        continue;
      found += std::to_string(r + 1) + "," + std::to_string(c + 1) + ": '" + a.text + "' " +
               std::to_string(a.foreground) + "/" + std::to_string(a.background) + " against '" +
               b.text + "' " + std::to_string(b.foreground) + "/" + std::to_string(b.background) +
               "\n";
    }
  }
  if (onLinux.size() != onWine.size()) found += "row counts differ\n";
  return found;
}

class ProgramOnWine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named by KALMIRON_WINDOWS_BUILD (as CI does), the Windows build must be
    // there; the Linux suite alone runs without one.
    if (std::getenv("KALMIRON_WINDOWS_BUILD") == nullptr &&
        !std::filesystem::exists(WindowsBuild() + "/kalmiron.exe"))
      GTEST_SKIP() << "not run: " << WindowsBuild() << "/kalmiron.exe is not built";
    ASSERT_TRUE(std::filesystem::exists(WindowsBuild() + "/kalmiron.exe"))
        << WindowsBuild() << "/kalmiron.exe is not built";
    if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    for (const char* wine : {"/usr/lib/wine/wine64", "/usr/bin/wine64"}) {
      if (std::filesystem::exists(wine)) wine_ = wine;
    }
    ASSERT_FALSE(wine_.empty()) << "wine64 is not installed";
  }

  // A pane that runs `program` on `drive` in the shell, with the terminal's
  // signal keys and flow control off (Wine would leave them on), then writes
  // its exit status to a file and shows a line of its own.
  std::unique_ptr<TmuxPane> Start(const std::string& program, const std::string& driveRoot) {
    return std::make_unique<TmuxPane>(
        "stty -isig -ixon; " + program + "; echo $? > " + ShellQuoted(status_.Path("status")) +
            "; echo shell-again; sleep 60",
        std::vector<std::string>{"KALMIRON_DRIVE_C=" + driveRoot, "WINEDEBUG=-all",
                                 "WINEPREFIX=" + WindowsBuild() + "/wine", "LC_ALL=C.UTF-8"});
  }

  std::string wine_;
  TempDirectory status_;
};

TEST_F(ProgramOnWine, EndScreenIsTheLinuxOnesAndEnterRunsAgainAndEscapeRestores) {
  TempDrive linuxDrive;
  TempDrive windowsDrive;
  for (const TempDrive* drive : {&linuxDrive, &windowsDrive})
    testing::WriteHostFile(drive->Path("TMP/NOTES.TXT"), Utf16("Gr\xFC\xDF"
                                                               "e\r\n\xC4rger"));

  const std::unique_ptr<TmuxPane> onLinux =
      Start(ShellQuoted(testing::kProgram), linuxDrive.Root());
  ASSERT_TRUE(onLinux->Started());
  ASSERT_TRUE(onLinux->WaitForText("Fertig! 1 Datei(en)")) << onLinux->Screen();

  std::string windowsRoot = "Z:" + windowsDrive.Root();
  for (char& c : windowsRoot) {
    if (c == '/') c = '\\';
  }
  const std::unique_ptr<TmuxPane> onWine =
      Start(ShellQuoted(wine_) + " " + ShellQuoted(WindowsBuild() + "/kalmiron.exe"), windowsRoot);
  ASSERT_TRUE(onWine->Started());
  // Wine's first start in a new prefix takes some seconds.
  ASSERT_TRUE(onWine->WaitForText("Fertig! 1 Datei(en)", 60000)) << onWine->Screen();
  EXPECT_EQ(Differences(WithDefaultColoursNamed(onLinux->Cells()),
                        WithDefaultColoursNamed(onWine->Cells())),
            "");
  EXPECT_EQ(testing::ReadHostFile(windowsDrive.Path("TMP/ANSI/NOTES.TXT")),
            testing::ReadHostFile(linuxDrive.Path("TMP/ANSI/NOTES.TXT")));

  testing::WriteHostFile(windowsDrive.Path("TMP/ZWEI.TXT"), Utf16("zwei"));
  onWine->SendKeys({"Enter"});
  ASSERT_TRUE(onWine->WaitForText("Fertig! 2 Datei(en)", 20000)) << onWine->Screen();
  EXPECT_EQ(testing::ReadHostFile(windowsDrive.Path("TMP/ANSI/ZWEI.TXT")), "zwei\r\n");

  onWine->SendKeys({"Escape"});
  ASSERT_TRUE(onWine->WaitForText("shell-again", 20000)) << onWine->Screen();
  EXPECT_EQ(testing::ReadHostFile(status_.Path("status")), "0\n");
  // The cursor is shown again and the shell writes where the console left it.
  EXPECT_EQ(onWine->Format("#{cursor_flag}"), "1");
  EXPECT_EQ(onWine->Screen().find("Fertig! 2 Datei(en)"), std::string::npos) << onWine->Screen();
}

// Files dropped onto kalmiron.exe: each goes into a folder ANSI beside it,
// under its own long name, with the bytes of the Linux build; a file that is
// not there is told and the others are still converted.
TEST_F(ProgramOnWine, DroppedFilesGoIntoAnsiBesideThemAsOnLinux) {
  TempDirectory files;
  const std::string text = Utf16(
      "Gr\xFC\xDF"
      "e\r\n\xC4rger\r\n");
  std::filesystem::create_directories(files.Path("sub dir"));
  testing::WriteHostFile(files.Path("Export_Kunden_2026-01.txt"), text);
  testing::WriteHostFile(files.Path("sub dir/b.txt"), Utf16("zwei\r\n", true));
  const auto windowsPath = [](std::string path) {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return "Z:" + path;
  };
  const testing::RunResult dropped = testing::RunBinary(
      wine_,
      {WindowsBuild() + "/kalmiron.exe", windowsPath(files.Path("Export_Kunden_2026-01.txt")),
       windowsPath(files.Path("gone.txt")), windowsPath(files.Path("sub dir/b.txt"))},
      {{"KALMIRON_DRIVE_C", ""},
       {"WINEDEBUG", "-all"},
       {"WINEPREFIX", WindowsBuild() + "/wine"},
       {"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(dropped.status, 53) << dropped.err;
  EXPECT_NE(dropped.err.find("gone.txt: no such file (run-time error 53)"), std::string::npos)
      << dropped.err;
  EXPECT_NE(dropped.err.find("kalmiron: 2 file(s) converted"), std::string::npos) << dropped.err;
  for (const char* input : {"Export_Kunden_2026-01.txt", "sub dir/b.txt"}) {
    SCOPED_TRACE(input);
    const std::string copy = std::filesystem::path(files.Path(input)).parent_path() / "ANSI" /
                             std::filesystem::path(input).filename();
    EXPECT_EQ(testing::ReadHostFile(copy),
              testing::RunBinary(testing::kProgram, {"--convert", files.Path(input)}, {}).out);
  }
}

}  // namespace
}  // namespace kal
