// One program per drive: the real kalmiron holds its drive while it runs, a
// second start on that drive ends at once without touching it, any other
// drive stays free, and nothing the program starts keeps the drive held.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shown_texts.h"
#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::HostEntries;
using testing::ReadHostFile;
using testing::RunBinary;
using testing::RunResult;
using testing::StartedBinary;
using testing::TempDirectory;
using testing::TempDrive;
using testing::TreeSnapshot;
using testing::Utf16;
using testing::WriteHostFile;

using testing::kInterpreter;
using testing::kProgram;

class DriveInUse : public ::testing::Test {
 protected:
  void SetUp() override { WriteHostFile(drive_.Path("TMP/BRIEF.TXT"), Utf16("Gr\xFC\xDF Gott")); }

  static std::map<std::string, std::string> On(const std::string& root) {
    return {{"KALMIRON_DRIVE_C", root}, {"COMSPEC", ""}};
  }

  TempDrive drive_;
};

TEST_F(DriveInUse, ASecondStartOnTheHeldDriveEndsAtOnceAndLeavesItAlone) {
  StartedBinary first(kProgram, {}, On(drive_.Root()), "", {.holdInput = true});
  ASSERT_TRUE(testing::WaitUntil([&] {
    return first.OutputSoFar().find(testing::kKeyPromptUp) != std::string::npos;
  })) << first.OutputSoFar();
  const std::string before = TreeSnapshot(drive_.Root());

  // The same directory, by its name and through a symbolic link.
  testing::TempDirectory links;
  fs::create_directory_symlink(drive_.Root(), links.Path("drive"));
  for (const std::string& name : {drive_.Root(), links.Path("drive")}) {
    const RunResult second = RunBinary(kProgram, {}, On(name), "\r\r\x1b");
    EXPECT_EQ(second.status, 1) << name;
    EXPECT_EQ(second.out, "") << name;
    EXPECT_EQ(second.err,
              "kalmiron: drive C: " + name + " is in use by another running kalmiron\n");
  }
  EXPECT_EQ(TreeSnapshot(drive_.Root()), before);

  // Another drive is free, and the bundled interpreter, run on its own, takes no lock.
  TempDrive other;
  const RunResult elsewhere = RunBinary(kProgram, {}, On(other.Root()), "\x1b");
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_NE(elsewhere.out.find("Fertig! 0 Datei(en)"), std::string::npos) << elsewhere.out;
  const RunResult listing = RunBinary(kInterpreter, {"/C", "dir", "c:\\tmp"}, On(drive_.Root()));
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_NE(listing.out.find("BRIEF    TXT"), std::string::npos) << listing.out;

  // The first ends normally at the end of its input; after it the drive is free.
  const RunResult firstEnd = first.Wait();
  EXPECT_EQ(firstEnd.status, 0) << firstEnd.err;
  EXPECT_NE(firstEnd.out.find("Fertig! 1 Datei(en)"), std::string::npos);
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/ANSI/BRIEF.TXT")), "Gr\xFC\xDF Gott\r\n");
  const RunResult after = RunBinary(kProgram, {}, On(drive_.Root()), "\x1b");
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_NE(after.out.find("Fertig! 1 Datei(en)"), std::string::npos) << after.out;
}

// The program at its key prompt on `root`, after its first pass.
std::unique_ptr<StartedBinary> StartedAtPrompt(const std::map<std::string, std::string>& on) {
  auto started = std::make_unique<StartedBinary>(kProgram, std::vector<std::string>{}, on, "",
                                                 testing::StartOptions{.holdInput = true});
  EXPECT_TRUE(testing::WaitUntil([&] {
    return started->OutputSoFar().find(testing::kKeyPromptUp) != std::string::npos;
  })) << started->OutputSoFar();
  return started;
}

// Two drives share one TMP through a symbolic link: while a program works on
// it, a start on the other drive ends at once, and so does the next pass of a
// program whose TMP has become the held one since its start.
TEST_F(DriveInUse, ATmpSharedByTwoDrivesIsHeldByOneProgram) {
  const std::unique_ptr<StartedBinary> first = StartedAtPrompt(On(drive_.Root()));
  TempDirectory secondRoot;
  fs::create_directory_symlink(drive_.Path("TMP"), secondRoot.Path("TMP"));
  const std::string before = TreeSnapshot(drive_.Root());
  const std::string inUse =
      "kalmiron: directory " + secondRoot.Path("TMP") + " is in use by another running kalmiron\n";

  const RunResult second = RunBinary(kProgram, {}, On(secondRoot.Root()), "\x1b");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, inUse);
  EXPECT_EQ(TreeSnapshot(drive_.Root()), before);

  // A program on a TMP of its own, which is then replaced by the held one.
  fs::remove(secondRoot.Path("TMP"));
  fs::create_directory(secondRoot.Path("TMP"));
  const std::unique_ptr<StartedBinary> third = StartedAtPrompt(On(secondRoot.Root()));
  fs::remove_all(secondRoot.Path("TMP"));
  fs::create_directory_symlink(drive_.Path("TMP"), secondRoot.Path("TMP"));
  third->SendInput("\r\x1b");
  const RunResult thirdEnd = third->Wait();
  EXPECT_EQ(thirdEnd.status, 1);
  EXPECT_EQ(thirdEnd.err, inUse);
  EXPECT_EQ(TreeSnapshot(drive_.Root()), before);

  // The holder goes on undisturbed.
  first->SendInput("\r\x1b");
  const RunResult firstEnd = first->Wait();
  EXPECT_EQ(firstEnd.status, 0) << firstEnd.err;
  const std::string done = "Fertig! 1 Datei(en)";
  EXPECT_NE(firstEnd.out.find(done), std::string::npos) << firstEnd.out;
  EXPECT_NE(firstEnd.out.find(done), firstEnd.out.rfind(done)) << "one pass only";
}

// Two drives share one ANSI through a symbolic link: while a program works on
// it, a start on the other drive ends at once, and so does a pass of the
// other drive that meets the shared ANSI only once it has made its own
// (here an interpreter puts the link there in place of MD), before it opens
// an output in it.
TEST_F(DriveInUse, AnAnsiSharedByTwoDrivesIsHeldByOneProgram) {
  const std::unique_ptr<StartedBinary> first = StartedAtPrompt(On(drive_.Root()));
  TempDirectory secondRoot;
  fs::create_directory(secondRoot.Path("TMP"));
  WriteHostFile(secondRoot.Path("TMP/BRIEF.TXT"), Utf16("anderer Brief"));
  const std::string shared = secondRoot.Path("TMP/ANSI");
  fs::create_directory_symlink(drive_.Path("TMP/ANSI"), shared);
  const std::string before = TreeSnapshot(drive_.Root());
  const std::string inUse =
      "kalmiron: directory " + shared + " is in use by another running kalmiron\n";

  const RunResult second = RunBinary(kProgram, {}, On(secondRoot.Root()), "\x1b");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, inUse);
  EXPECT_EQ(TreeSnapshot(drive_.Root()), before);

  fs::remove(shared);
  WriteHostFile(secondRoot.Path("SHELL.SH"),
                "#!/bin/sh\n"
                "case \"$*\" in *MD*) exec ln -s " +
                    testing::ShellQuoted(drive_.Path("TMP/ANSI")) + " " +
                    testing::ShellQuoted(shared) +
                    " ;; esac\n"
                    "exec " +
                    testing::ShellQuoted(kInterpreter) + " \"$@\"\n",
                0755);
  std::map<std::string, std::string> environment = On(secondRoot.Root());
  environment["COMSPEC"] = "C:\\SHELL.SH";
  const RunResult midPass = RunBinary(kProgram, {}, environment, "\x1b");
  EXPECT_EQ(midPass.status, 1) << midPass.out;
  EXPECT_EQ(midPass.err, inUse);
  EXPECT_TRUE(fs::is_symlink(shared));
  EXPECT_EQ(TreeSnapshot(drive_.Root()), before);

  // The holder goes on undisturbed, and its output is its own input's.
  first->SendInput("\r\x1b");
  const RunResult firstEnd = first->Wait();
  EXPECT_EQ(firstEnd.status, 0) << firstEnd.err;
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/ANSI/BRIEF.TXT")), "Gr\xFC\xDF Gott\r\n");
}

// An ANSI that is the drive root itself, through a link, is held by the
// program's lock on the root: the program does not meet its own lock.
TEST_F(DriveInUse, AnAnsiThatIsTheProgramsOwnRootIsCoveredByItsLock) {
  fs::create_directory_symlink(drive_.Root(), drive_.Path("TMP/ANSI"));
  const RunResult result = RunBinary(kProgram, {}, On(drive_.Root()), "\r\x1b");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string done = "Fertig! 1 Datei(en)";
  EXPECT_NE(result.out.find(done), result.out.rfind(done)) << "two passes";
  EXPECT_EQ(ReadHostFile(drive_.Path("BRIEF.TXT")), "Gr\xFC\xDF Gott\r\n");
}

// So is a TMP that is the last pass's ANSI, moved there between two passes:
// the program's lock on it goes on holding it.
TEST_F(DriveInUse, ATmpThatWasTheLastPassesAnsiIsHeldByTheProgramsLock) {
  const std::unique_ptr<StartedBinary> program = StartedAtPrompt(On(drive_.Root()));
  fs::rename(drive_.Path("TMP"), drive_.Path("OLD"));
  fs::rename(drive_.Path("OLD/ANSI"), drive_.Path("TMP"));
  WriteHostFile(drive_.Path("TMP/NEU.TXT"), Utf16("neu"));
  program->SendInput("\r\x1b");
  const RunResult result = program->Wait();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Fertig! 2 Datei(en)"), std::string::npos) << result.out;
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/ANSI/NEU.TXT")), "neu\r\n");
}

// A running program keeps the drive it started on when the root's path is
// moved away and a new directory made under it: its next pass works on its
// own drive, and a new start on the path works on the new directory alone.
TEST_F(DriveInUse, ARunningProgramKeepsItsRootWhenThePathIsGivenToAnother) {
  const std::unique_ptr<StartedBinary> first = StartedAtPrompt(On(drive_.Root()));
  TempDirectory elsewhere;
  const std::string moved = elsewhere.Path("moved");
  fs::rename(drive_.Root(), moved);
  fs::create_directories(drive_.Path("TMP"));
  WriteHostFile(drive_.Path("TMP/NEU.TXT"), Utf16("neu"));
  WriteHostFile(moved + "/TMP/ZWEI.TXT", Utf16("zwei"));

  const RunResult second = RunBinary(kProgram, {}, On(drive_.Root()), "\x1b");
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("Fertig! 1 Datei(en)"), std::string::npos) << second.out;

  first->SendInput("\r\x1b");
  const RunResult firstEnd = first->Wait();
  EXPECT_EQ(firstEnd.status, 0) << firstEnd.err;
  EXPECT_NE(firstEnd.out.find("Fertig! 2 Datei(en)"), std::string::npos) << firstEnd.out;
  EXPECT_EQ(ReadHostFile(moved + "/TMP/ANSI/ZWEI.TXT"), "zwei\r\n");
  EXPECT_EQ(HostEntries(drive_.Path("TMP/ANSI")), std::vector<std::string>{"NEU.TXT"});
  EXPECT_EQ(HostEntries(drive_.Path("TMP")), (std::vector<std::string>{"ANSI", "NEU.TXT"}));
}

// An interpreter that leaves a process of its own behind, which lives on
// after the program: it must not hold the drive.
TEST_F(DriveInUse, AProcessTheProgramStartedDoesNotHoldTheDrive) {
  WriteHostFile(drive_.Path("SHELL.SH"),
                "#!/bin/sh\n"
                "sleep 30 </dev/null >/dev/null 2>&1 &\n"
                "echo $! >> LEFT.PID\n"
                "exec " +
                    testing::ShellQuoted(kInterpreter) + " \"$@\"\n",
                0755);
  std::map<std::string, std::string> environment = On(drive_.Root());
  environment["COMSPEC"] = "C:\\SHELL.SH";
  const RunResult first = RunBinary(kProgram, {}, environment, "\x1b");
  std::vector<pid_t> left;
  std::istringstream pids(ReadHostFile(drive_.Path("LEFT.PID")).value_or(""));
  for (pid_t pid; pids >> pid;) left.push_back(pid);
  EXPECT_EQ(left.size(), 2u);  // one for each command of the pass
  for (const pid_t pid : left) EXPECT_EQ(kill(pid, 0), 0) << "process " << pid << " is gone";

  const RunResult second = RunBinary(kProgram, {}, On(drive_.Root()), "\x1b");
  for (const pid_t pid : left) kill(pid, SIGKILL);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("Fertig! 1 Datei(en)"), std::string::npos) << first.out;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("Fertig! 1 Datei(en)"), std::string::npos) << second.out;
}

}  // namespace
}  // namespace kal
