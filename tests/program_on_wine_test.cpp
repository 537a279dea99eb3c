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

// The host directory `root` as the Windows program sees it, through Wine's Z: drive.
std::string OnWinesDriveZ(const std::string& root) {
  std::string path = "Z:" + root;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class ProgramOnWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(WindowsBuild() + "/kalmiron.exe"))
      GTEST_SKIP() << "not run: " << WindowsBuild() << "/kalmiron.exe is not built";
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

  const std::unique_ptr<TmuxPane> onWine =
      Start(ShellQuoted(wine_) + " " + ShellQuoted(WindowsBuild() + "/kalmiron.exe"),
            OnWinesDriveZ(windowsDrive.Root()));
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

// With many files in C:\TMP the drive's names are indexed; another process
// that adds, removes and renames files between two passes (so that aliases
// move to other files) must leave the second pass converting what a first
// pass of the Linux build converts on the same files.
TEST_F(ProgramOnWine, ASecondPassConvertsWhatAnotherProcessLeftInAnIndexedTmp) {
  TempDrive windowsDrive;
  const std::string tmp = windowsDrive.Path("TMP");
  for (int i = 0; i < 70; ++i)
    testing::WriteHostFile(tmp + "/F" + std::to_string(i) + ".TXT",
                           Utf16("Datei " + std::to_string(i)));
  for (const char* day : {"1", "2"})
    testing::WriteHostFile(tmp + "/Bericht vom Tag " + day + ".txt",
                           Utf16(std::string("Tag ") + day));
  const std::unique_ptr<TmuxPane> onWine =
      Start(ShellQuoted(wine_) + " " + ShellQuoted(WindowsBuild() + "/kalmiron.exe"),
            OnWinesDriveZ(windowsDrive.Root()));
  ASSERT_TRUE(onWine->Started());
  ASSERT_TRUE(onWine->WaitForText("Fertig! 72 Datei(en)", 60000)) << onWine->Screen();
  // "Bericht vom Tag 0.txt" takes BERICH~1.TXT from day 1, which takes ~2 from day 2.
  std::filesystem::rename(tmp + "/F1.TXT", tmp + "/Bericht vom Tag 0.txt");
  std::filesystem::remove(tmp + "/F2.TXT");
  testing::WriteHostFile(tmp + "/NEU.TXT", Utf16("neu"));
  testing::WriteHostFile(tmp + "/noch ein langer Name.txt", Utf16("lang"));
  onWine->SendKeys({"Enter"});
  ASSERT_TRUE(onWine->WaitForText("Fertig! 73 Datei(en)", 60000)) << onWine->Screen();
  onWine->SendKeys({"Escape"});
  ASSERT_TRUE(onWine->WaitForText("shell-again", 20000)) << onWine->Screen();

  TempDrive linuxDrive;
  for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
    if (entry.is_regular_file())
      std::filesystem::copy_file(
          entry.path(), std::filesystem::path(linuxDrive.Path("TMP")) / entry.path().filename());
  }
  const testing::RunResult onLinux =
      testing::RunBinary(testing::kProgram, {}, {{"KALMIRON_DRIVE_C", linuxDrive.Root()}}, "\033");
  ASSERT_EQ(onLinux.status, 0) << onLinux.err;
  const std::vector<std::string> converted = testing::HostEntries(linuxDrive.Path("TMP/ANSI"));
  ASSERT_EQ(converted.size(), 73u);
  for (const std::string& name : converted) {
    EXPECT_EQ(testing::ReadHostFile(windowsDrive.Path("TMP/ANSI/" + name)),
              testing::ReadHostFile(linuxDrive.Path("TMP/ANSI/" + name)))
        << name;
  }
}

}  // namespace
}  // namespace kal
