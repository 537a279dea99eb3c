// Which interpreter the program starts: the file it found, whatever becomes
// of the paths that led there. The interpreter on the drive is opened through
// the drive root the program holds, the bundled one beside the program once
// at start; and without /proc the bundled one is still reached, or the line
// after the report says why not.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::ReadHostFile;
using testing::RunResult;
using testing::StartedBinary;
using testing::TempDirectory;
using testing::WriteHostFile;

using testing::kInterpreter;
using testing::kProgram;

// A shell script that notes `mark` in the host file `log` and then, unless
// told otherwise, does the work of the bundled interpreter.
std::string NotingScript(const std::string& mark, const std::string& log, bool delegate = true) {
  return "#!/bin/sh\necho " + mark + " >> " + testing::ShellQuoted(log) + "\n" +
         (delegate ? "exec " + testing::ShellQuoted(kInterpreter) + " \"$@\"\n" : "");
}

// Waits until the program has ended `passes` passes: each shows "Fertig!".
bool AwaitPasses(const StartedBinary& program, int passes) {
  return testing::WaitUntil(
      [&] { return testing::Occurrences(program.OutputSoFar(), "Fertig!") >= passes; });
}

// The root moved away between two passes and another drive put at its path,
// with an interpreter of its own: the second pass still runs the first
// drive's \COMMAND.COM, on the first drive.
TEST(InterpreterStart, TheRootsPathMovedAndTakenByAnotherDriveChangesNotTheInterpreter) {
  TempDirectory place;
  const std::string root = place.Path("drive");
  const std::string moved = place.Path("moved");
  fs::create_directories(root + "/TMP");
  WriteHostFile(root + "/COMMAND.COM", NotingScript("first", place.Path("first.log")), 0755);
  WriteHostFile(root + "/TMP/EINS.TXT", testing::Utf16("eins\r\n"));

  StartedBinary program(kProgram, {}, {{"KALMIRON_DRIVE_C", root}, {"COMSPEC", ""}}, "",
                        {.holdInput = true});
  ASSERT_TRUE(AwaitPasses(program, 1)) << program.OutputSoFar();
  fs::rename(root, moved);
  fs::create_directories(root + "/TMP");
  WriteHostFile(root + "/COMMAND.COM", NotingScript("other", place.Path("other.log"), false), 0755);
  WriteHostFile(moved + "/TMP/ZWEI.TXT", testing::Utf16("zwei\r\n"));
  program.SendInput("\r");
  ASSERT_TRUE(AwaitPasses(program, 2)) << program.OutputSoFar();
  program.SendInput("\x1b");
  const RunResult result = program.Wait();

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(fs::exists(place.Path("other.log")));
  // The listing and MD of both passes.
  EXPECT_EQ(ReadHostFile(place.Path("first.log")), "first\nfirst\nfirst\nfirst\n");
  EXPECT_EQ(ReadHostFile(moved + "/TMP/ANSI/ZWEI.TXT"), "zwei\r\n\r\n");
  EXPECT_FALSE(fs::exists(root + "/TMP/ANSI"));
}

// The bundled interpreter is the file that lay beside the program when it
// started: one put in its place later is not run.
TEST(InterpreterStart, TheBundledInterpreterReplacedAfterTheStartIsNotRun) {
  TempDirectory binaries;
  fs::copy_file(kProgram, binaries.Path("kalmiron"));
  fs::copy_file(kInterpreter, binaries.Path("kalmiron-command"));
  testing::TempDrive drive;
  WriteHostFile(drive.Path("TMP/EINS.TXT"), testing::Utf16("eins\r\n"));

  StartedBinary program(binaries.Path("kalmiron"), {},
                        {{"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}}, "",
                        {.holdInput = true});
  ASSERT_TRUE(AwaitPasses(program, 1)) << program.OutputSoFar();
  WriteHostFile(binaries.Path("new"), NotingScript("replaced", binaries.Path("replaced.log")),
                0755);
  fs::rename(binaries.Path("new"), binaries.Path("kalmiron-command"));
  program.SendInput("\r");
  ASSERT_TRUE(AwaitPasses(program, 2)) << program.OutputSoFar();
  program.SendInput("\x1b");
  const RunResult result = program.Wait();

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(fs::exists(binaries.Path("replaced.log")));
  EXPECT_EQ(ReadHostFile(drive.Path("TMP/ANSI/EINS.TXT")), "eins\r\n\r\n");
}

// Without /proc (a mount namespace of the test's own, with an empty /proc):
// the bundled interpreter is still found beside the program and started from
// its open file; a program without one beside it says so after its report.
TEST(InterpreterStart, WithoutProcTheBundledInterpreterRunsOrTheCauseSaysWhyNot) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers read /proc themselves";
#endif
  const std::string hideProc = "mount -t tmpfs none /proc && test ! -e /proc/self && exec \"$0\"";
  if (testing::RunBinary("/usr/bin/unshare", {"-m", "--", "/bin/sh", "-c", hideProc, "/bin/true"},
                         {})
          .status != 0)
    GTEST_SKIP() << "no mount namespace with an empty /proc here (that needs the right to mount)";
  TempDirectory alone;
  fs::copy_file(kProgram, alone.Path("kalmiron"));

  struct Case {
    std::string what;
    std::string program;
    int status;
    std::string errorLine;  // a line standard error must hold
  };
  for (const Case& c : std::vector<Case>{
           {"beside its interpreter", kProgram, 0, ""},
           {"alone", alone.Path("kalmiron"), 5,
            "kalmiron: the bundled command interpreter " + alone.Path("kalmiron-command") +
                " could not be reached: No such file or directory\n"},
       }) {
    SCOPED_TRACE(c.what);
    testing::TempDrive drive;
    WriteHostFile(drive.Path("TMP/EINS.TXT"), testing::Utf16("eins\r\n"));
    const RunResult result = testing::RunBinary(
        "/usr/bin/unshare", {"-m", "--", "/bin/sh", "-c", hideProc, c.program},
        {{"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}, {"LC_ALL", "C"}}, "\x1b");
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status == 0) {
      EXPECT_EQ(ReadHostFile(drive.Path("TMP/ANSI/EINS.TXT")), "eins\r\n\r\n");
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.errorLine), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find("COMMAND.COM"), std::string::npos) << result.err;
    }
  }
}

}  // namespace
}  // namespace kal
