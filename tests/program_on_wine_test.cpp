// The Windows build's kalmiron.exe on a console under Wine, in an 80 x 25
// tmux pane, against build/kalmiron in a pane of its own on the same drive:
// the end screen's cells and colours are the same, Enter runs another pass,
// Escape leaves and the console is given back. Runs only where the Windows
// build (build-windows/, or KALMIRON_WINDOWS_BUILD) has linked kalmiron.exe.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"
#include "tests/wine_build.h"

namespace kal {
namespace {

using testing::Occurrences;
using testing::PaneCells;
using testing::RunBinary;
using testing::RunResult;
using testing::ShellQuoted;
using testing::StartedBinary;
using testing::StartOptions;
using testing::TempDirectory;
using testing::TempDrive;
using testing::TmuxPane;
using testing::Utf16;
using testing::WindowsBuild;
using testing::WindowsPath;
using testing::WinePrefix;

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

// kalmiron.exe under Wine with its standard streams redirected.
class ProgramOnWineRedirected : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::WindowsBuildRequired() && !std::filesystem::exists(Program()))
      GTEST_SKIP() << "not run: " << Program() << " is not built";
    ASSERT_TRUE(std::filesystem::exists(Program())) << Program() << " is not built";
    wine_ = testing::WineLoader();
    ASSERT_FALSE(wine_.empty()) << "wine64 is not installed";
  }

  static std::string Program() { return WindowsBuild() + "/kalmiron.exe"; }

  // The environment of a run on `driveRoot` (a Windows path; none: unset),
  // with the host's lines in English whatever the host's language.
  static std::map<std::string, std::string> Environment(const std::string& driveRoot) {
    return {{"KALMIRON_DRIVE_C", driveRoot}, {"WINEDEBUG", "-all"}, {"WINEPREFIX", WinePrefix()},
            {"LC_ALL", "C.UTF-8"},           {"LANGUAGE", "en"},    {"LANG", ""}};
  }

  std::string wine_;
};

class ProgramOnWine : public ProgramOnWineRedirected {
 protected:
  void SetUp() override {
    ProgramOnWineRedirected::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }

  // A pane that runs `program` on `drive` in the shell, with the terminal's
  // signal keys and flow control off (Wine would leave them on), then writes
  // its exit status to a file and shows a line of its own.
  std::unique_ptr<TmuxPane> Start(const std::string& program, const std::string& driveRoot) {
    return std::make_unique<TmuxPane>(
        "stty -isig -ixon; " + program + "; echo $? > " + ShellQuoted(status_.Path("status")) +
            "; echo shell-again; sleep 60",
        std::vector<std::string>{"KALMIRON_DRIVE_C=" + driveRoot, "WINEDEBUG=-all",
                                 "WINEPREFIX=" + WinePrefix(), "LC_ALL=C.UTF-8", "LANGUAGE=en"});
  }

  // A pane that runs the Windows program under Wine on `driveRoot`, as Start.
  std::unique_ptr<TmuxPane> StartOnWine(const std::string& driveRoot) {
    return Start(ShellQuoted(wine_) + " " + ShellQuoted(Program()), driveRoot);
  }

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

  const std::string windowsRoot = WindowsPath(windowsDrive.Root());
  const std::unique_ptr<TmuxPane> onWine = StartOnWine(windowsRoot);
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

// A console of the program's own (Wine gives each program one) closes with
// the program: when something was written there after the screen (here the
// line for a file with LF-only line ends), it waits for a key first; with
// nothing after the screen it ends at once (the end screen test above).
TEST_F(ProgramOnWine, AnOwnConsoleWaitsForAKeyWhenLinesCameAfterTheScreen) {
  TempDrive drive;
  testing::WriteHostFile(drive.Path("TMP/ZEILEN.TXT"), Utf16("eins\nzwei\n"));
  const std::unique_ptr<TmuxPane> onWine = StartOnWine(WindowsPath(drive.Root()));
  ASSERT_TRUE(onWine->Started());
  ASSERT_TRUE(onWine->WaitForText("Fertig! 1 Datei(en)", 60000)) << onWine->Screen();
  onWine->SendKeys({"Escape"});
  // In English, or in German where the host's language is German.
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        const std::string screen = onWine->Screen();
        return screen.find("Press any key to continue ...") != std::string::npos ||
               screen.find("Weiter mit einer beliebigen Taste ...") != std::string::npos;
      },
      20000))
      << onWine->Screen();
  EXPECT_NE(onWine->Screen().find("ZEILEN.TXT"), std::string::npos) << onWine->Screen();
  EXPECT_FALSE(testing::ReadHostFile(status_.Path("status")));
  onWine->SendKeys({"Space"});
  ASSERT_TRUE(onWine->WaitForText("shell-again", 20000)) << onWine->Screen();
  EXPECT_EQ(testing::ReadHostFile(status_.Path("status")), "0\n");
}

// Ctrl-C at the key prompt is the key 3, which leaves as any key but Enter
// does. Wine 8 loses its console's input at a typed Ctrl-C (no key, no
// control event reaches the program afterwards), so every wait here has its
// limit: when neither Ctrl-C nor an Escape after it is taken, the console has
// no input any more, which is Wine's fault and only a real Windows can show
// the rest; the pane's end then ends the program.
TEST_F(ProgramOnWine, CtrlCAtTheKeyPromptLeavesWithinItsTimeLimit) {
  TempDrive drive;
  testing::WriteHostFile(drive.Path("TMP/EINS.TXT"), Utf16("eins"));
  const std::unique_ptr<TmuxPane> onWine = StartOnWine(WindowsPath(drive.Root()));
  ASSERT_TRUE(onWine->Started());
  ASSERT_TRUE(onWine->WaitForText("Fertig! 1 Datei(en)", 60000)) << onWine->Screen();
  onWine->SendKeys({"C-c"});
  if (!onWine->WaitForText("shell-again", 15000)) {
    onWine->SendKeys({"Escape"});
    ASSERT_FALSE(onWine->WaitForText("shell-again", 10000))
        << "Escape left, Ctrl-C did not: " << onWine->Screen();
    GTEST_SKIP() << "Wine's console took no key after Ctrl-C (Wine's own fault); the pane's "
                    "end ends the program";
  }
  EXPECT_EQ(testing::ReadHostFile(status_.Path("status")), "0\n");
}

// --help on Windows names the statuses of the console, no signal of Linux.
TEST_F(ProgramOnWineRedirected, HelpNamesNoLinuxSignal) {
  const RunResult help = RunBinary(wine_, {Program(), "--help"}, Environment(""));
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("129      the console window was closed"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("SIG"), std::string::npos) << help.out;
}

// A Wine prefix of its own whose C: is a new folder without TMP (Windows
// itself and the users' folders reached through links into the usual
// prefix, which is made first when it is not there yet).
class FreshDriveC {
 public:
  FreshDriveC(const std::string& wine, const std::string& program) {
    const std::filesystem::path usual = WinePrefix();
    if (!std::filesystem::exists(usual / "drive_c" / "windows"))
      RunBinary(wine, {program, "--version"}, {{"WINEDEBUG", "-all"}, {"WINEPREFIX", usual}});
    namespace fs = std::filesystem;
    const fs::path prefix = prefix_.Path("prefix");
    fs::create_directories(prefix / "drive_c");
    fs::create_directories(prefix / "dosdevices");
    for (const char* file : {".update-timestamp", "system.reg", "user.reg", "userdef.reg"})
      fs::copy_file(usual / file, prefix / file);
    fs::create_directory_symlink(usual / "drive_c" / "windows", prefix / "drive_c" / "windows");
    for (const char* folder : {"users", "ProgramData", "Program Files", "Program Files (x86)"}) {
      if (fs::exists(usual / "drive_c" / folder))
        fs::copy(usual / "drive_c" / folder, prefix / "drive_c" / folder,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
  }

  std::string Prefix() const { return prefix_.Path("prefix"); }
  std::string DriveC() const { return prefix_.Path("prefix/drive_c"); }

 private:
  TempDirectory prefix_;
};

// The first start on the real C:\ makes C:\TMP and says so in one line; the
// next start has nothing to say. A folder named by KALMIRON_DRIVE_C is never
// given a TMP.
TEST_F(ProgramOnWineRedirected, TheFirstStartOnTheRealDriveMakesTmpAndSaysSo) {
  const FreshDriveC fresh(wine_, Program());
  std::map<std::string, std::string> environment = Environment("");
  environment["WINEPREFIX"] = fresh.Prefix();
  environment["COMSPEC"] = "";
  ASSERT_FALSE(std::filesystem::exists(fresh.DriveC() + "/TMP"));
  const RunResult first = RunBinary(wine_, {Program()}, environment, "\x1b");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(std::filesystem::is_directory(fresh.DriveC() + "/TMP"));
  // That line, and the line of a pass that found no file.
  EXPECT_EQ(Occurrences(first.err, "made the folder"), 1) << first.err;
  EXPECT_EQ(Occurrences(first.err, "no *.TXT file in C:\\TMP"), 1) << first.err;
  EXPECT_EQ(Occurrences(first.err, "\n"), 2) << first.err;
  EXPECT_NE(first.out.find("Fertig! 0 Datei(en)"), std::string::npos) << first.out;
  const RunResult again = RunBinary(wine_, {Program()}, environment, "\x1b");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err.find("made the folder"), std::string::npos) << again.err;

  TempDirectory named;
  environment["KALMIRON_DRIVE_C"] = WindowsPath(named.Root());
  const RunResult elsewhere = RunBinary(wine_, {Program()}, environment, "\x1b");
  EXPECT_EQ(elsewhere.status, 76);
  EXPECT_FALSE(std::filesystem::exists(named.Path("TMP")));
}

// The zip's README.txt is the one for Windows users, as Notepad shows it:
// CR LF throughout, how to start the program and drop files on it, its keys
// and statuses, and nothing of the Linux set-up.
TEST_F(ProgramOnWineRedirected, TheZipsReadmeIsForWindowsUsers) {
  const std::optional<std::string> readme =
      testing::ReadHostFile(WindowsBuild() + "/zip/README.txt");
  ASSERT_TRUE(readme) << "no README.txt for the zip in " << WindowsBuild();
  std::size_t lines = 0;
  for (std::size_t at = readme->find('\n'); at != std::string::npos;
       at = readme->find('\n', at + 1)) {
    ++lines;
    EXPECT_TRUE(at > 0 && (*readme)[at - 1] == '\r') << "line " << lines;
  }
  EXPECT_GT(lines, 20u);
  for (const char* said : {"C:\\TMP\\", "Double-click", "PowerShell", "Windows Terminal",
                           "kalmiron FILE...", "Enter", "141", "What only a real Windows shows"})
    EXPECT_NE(readme->find(said), std::string::npos) << said;
  for (const char* linuxOnly : {"apt-get", "~/.local", "SIGHUP", "make test", "](", ".md"})
    EXPECT_EQ(readme->find(linuxOnly), std::string::npos) << linuxOnly;
}

// A reader that closes the pipe early ends the filter as SIGPIPE ends it on
// Linux (141), without a line that blames the input.
TEST_F(ProgramOnWineRedirected, AClosedOutputPipeEndsWith141AsOnLinux) {
  TempDirectory files;
  std::string text;
  for (int line = 0; line < 4000; ++line) text += "Zeile " + std::to_string(line) + "\r\n";
  testing::WriteHostFile(files.Path("big.txt"), Utf16(text));
  StartOptions closed;
  closed.closedOutputPipe = true;
  const RunResult onLinux =
      StartedBinary(testing::kProgram, {"--convert", files.Path("big.txt")}, {}, "", closed).Wait();
  const RunResult onWine = StartedBinary(wine_, {Program(), "--convert", files.Path("big.txt")},
                                         Environment(""), "", closed)
                               .Wait(120);
  EXPECT_EQ(onLinux.status, 141);
  EXPECT_EQ(onWine.status, 141) << onWine.err;
  EXPECT_EQ(onWine.err.find("big.txt"), std::string::npos) << onWine.err;
}

// Keys from a pipe that cannot be looked into (Wine's pipe from a Unix
// shell): Enter runs a second pass, Escape leaves.
TEST_F(ProgramOnWineRedirected, KeysFromAPipeRunASecondPass) {
  TempDrive drive;
  testing::WriteHostFile(drive.Path("TMP/EINS.TXT"), Utf16("eins\r\n"));
  StartOptions piped;
  piped.holdInput = true;
  const RunResult run =
      StartedBinary(wine_, {Program()}, Environment(WindowsPath(drive.Root())), "\r\x1b", piped)
          .Wait(120);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Occurrences(run.out, "Fertig! 1 Datei(en)"), 2) << run.out;
}

// A stop while the program waits for a key from such a pipe ends the wait
// at once, as on Linux (130 for SIGINT, which Wine gives as Ctrl-C), though
// the pipe's writer stays.
TEST_F(ProgramOnWineRedirected, AStopEndsTheWaitForKeysFromAPipe) {
  TempDrive drive;
  testing::WriteHostFile(drive.Path("TMP/EINS.TXT"), Utf16("eins\r\n"));
  StartOptions piped;
  piped.holdInput = true;
  StartedBinary onWine(wine_, {Program()}, Environment(WindowsPath(drive.Root())), "", piped);
  ASSERT_TRUE(testing::WaitUntil(
      [&] { return onWine.OutputSoFar().find("Fertig! 1 Datei(en)") != std::string::npos; }, 60000))
      << onWine.OutputSoFar();
  kill(onWine.Pid(), SIGINT);
  // Ended with the input still open (Wait would close it).
  EXPECT_TRUE(
      testing::WaitUntil([&] { return testing::ProcessState(onWine.Pid()) == 'Z'; }, 20000));
  EXPECT_EQ(onWine.Wait().status, 130);
}

// With standard error and output one file (2>&1), into a file or a pipe,
// the one-line report is not written twice; into two files each has its own.
TEST_F(ProgramOnWineRedirected, TheReportIsWrittenOnceWhenBothStreamsAreOneFile) {
  TempDirectory drive;  // no TMP: the pass ends with 76
  TempDirectory streams;
  const std::string start =
      "exec " + ShellQuoted(wine_) + " " + ShellQuoted(Program()) + " </dev/null";
  const std::string line = "in Modul KALMIRON an Adresse";
  const std::map<std::string, std::string> environment = Environment(WindowsPath(drive.Root()));
  const RunResult toFile = RunBinary(
      "/bin/sh", {"-c", start + " >" + ShellQuoted(streams.Path("both")) + " 2>&1"}, environment);
  EXPECT_EQ(toFile.status, 76);
  const std::string both = testing::ReadHostFile(streams.Path("both")).value_or("");
  EXPECT_EQ(Occurrences(both, line), 1) << both;
  const RunResult toPipe = RunBinary("/bin/sh", {"-c", start + " 2>&1 | cat"}, environment);
  EXPECT_EQ(Occurrences(toPipe.out, line), 1) << toPipe.out;
  const RunResult apart = RunBinary("/bin/sh", {"-c", start}, environment);
  EXPECT_EQ(Occurrences(apart.out, line), 1) << apart.out;
  EXPECT_EQ(Occurrences(apart.err, line), 1) << apart.err;
}

// Files dropped onto kalmiron.exe: each goes into a folder ANSI beside it,
// under its own long name, with the bytes of the Linux build; a file that is
// not there is told and the others are still converted.
TEST_F(ProgramOnWineRedirected, DroppedFilesGoIntoAnsiBesideThemAsOnLinux) {
  TempDirectory files;
  const std::string text = Utf16(
      "Gr\xFC\xDF"
      "e\r\n\xC4rger\r\n");
  std::filesystem::create_directories(files.Path("sub dir"));
  testing::WriteHostFile(files.Path("Export_Kunden_2026-01.txt"), text);
  testing::WriteHostFile(files.Path("sub dir/b.txt"), Utf16("zwei\r\n", true));
  const testing::RunResult dropped = testing::RunBinary(
      wine_,
      {WindowsBuild() + "/kalmiron.exe", WindowsPath(files.Path("Export_Kunden_2026-01.txt")),
       WindowsPath(files.Path("gone.txt")), WindowsPath(files.Path("sub dir/b.txt"))},
      Environment(""));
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
  const std::unique_ptr<TmuxPane> onWine = StartOnWine(WindowsPath(windowsDrive.Root()));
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
