// An output never goes through a link: the real kalmiron, and the bundled
// interpreter's redirection it runs, meet outputs and scratch files that are
// symbolic links (into the drive, out of it, to a device), hard links of a
// user's file, and a named pipe. Each such name gets a new regular file of
// its own, every other name keeps its bytes, and the pass does all its work.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::ReadHostFile;
using testing::RunResult;
using testing::TempDirectory;
using testing::TempDrive;
using testing::Utf16;
using testing::WriteHostFile;

const std::string kTextA = "Erste Datei";
const std::string kTextB = "Zweite Datei mit Gr\xFC\xDF";
const std::string kOutside =
    "draussen, nicht zu \xFC"
    "berschreiben";

class OutputLinks : public ::testing::Test {
 protected:
  std::string Tmp(const std::string& relative) const { return drive_.Path("TMP/" + relative); }

  TempDrive drive_;
  TempDirectory outside_;  ///< a user's file outside the drive
};

// Whether `path` is a regular file that has no other name.
bool IsPlainFile(const std::string& path) {
  return fs::is_regular_file(fs::symlink_status(path)) && fs::hard_link_count(path) == 1;
}

TEST_F(OutputLinks, EveryLinkedOrSpecialOutputNameGetsANewFileOfItsOwn) {
  const std::string outside = outside_.Path("user.txt");
  struct Case {
    const char* what;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"an output a symbolic link to another input",
       [&] { fs::create_symlink("../B.TXT", Tmp("ANSI/A.TXT")); }},
      {"an output a hard link of another input",
       [&] { fs::create_hard_link(Tmp("B.TXT"), Tmp("ANSI/A.TXT")); }},
      {"an output a symbolic link out of the drive",
       [&] { fs::create_symlink(outside, Tmp("ANSI/A.TXT")); }},
      {"an output a symbolic link to a device",
       [&] { fs::create_symlink("/dev/full", Tmp("ANSI/B.TXT")); }},
      {"the name list a symbolic link out of the drive",
       [&] { fs::create_symlink(outside, Tmp("DIRTXT.TMP")); }},
      {"the name list a symbolic link to a device",
       [&] { fs::create_symlink("/dev/full", Tmp("DIRTXT.TMP")); }},
      {"the listing a symbolic link out of the drive",
       [&] { fs::create_symlink(outside, Tmp("dirlist.tmp")); }},
      {"the listing a hard link of a file out of the drive",
       [&] { fs::create_hard_link(outside, Tmp("dirlist.tmp")); }},
      {"the listing a symbolic link to the null device",
       [&] { fs::create_symlink("/dev/null", Tmp("dirlist.tmp")); }},
      {"the listing a named pipe", [&] { ASSERT_EQ(mkfifo(Tmp("dirlist.tmp").c_str(), 0644), 0); }},
      {"an output a dangling symbolic link",
       [&] { fs::create_symlink("nowhere/B.TXT", Tmp("ANSI/B.TXT")); }},
      {"the name list a dangling symbolic link",
       [&] { fs::create_symlink(outside_.Path("none.txt"), Tmp("DIRTXT.TMP")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drive_.Path("TMP"));
    fs::create_directories(Tmp("ANSI"));
    WriteHostFile(Tmp("A.TXT"), Utf16(kTextA));
    WriteHostFile(Tmp("B.TXT"), Utf16(kTextB));
    WriteHostFile(outside, kOutside);
    c.prepare();

    const RunResult result = testing::RunBinary(
        testing::kProgram, {}, {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}}, "\x1b");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Fertig! 2 Datei(en)"), std::string::npos) << result.out;
    EXPECT_EQ(ReadHostFile(Tmp("A.TXT")), Utf16(kTextA));
    EXPECT_EQ(ReadHostFile(Tmp("B.TXT")), Utf16(kTextB));
    EXPECT_EQ(ReadHostFile(outside), kOutside);
    EXPECT_EQ(ReadHostFile(Tmp("ANSI/A.TXT")), kTextA + "\r\n");
    EXPECT_EQ(ReadHostFile(Tmp("ANSI/B.TXT")), kTextB + "\r\n");
    EXPECT_TRUE(IsPlainFile(Tmp("ANSI/A.TXT")) && IsPlainFile(Tmp("ANSI/B.TXT")));
    // The scratch files are gone, under whichever name they had, and no
    // hidden file of the replacement is left behind.
    EXPECT_EQ(testing::HostEntries(drive_.Path("TMP")),
              (std::vector<std::string>{"A.TXT", "ANSI", "B.TXT"}));
    EXPECT_EQ(testing::HostEntries(Tmp("ANSI")), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(testing::HostEntries(outside_.Root()), std::vector<std::string>{"user.txt"});
  }
}

// The hidden name of a replacement file of process `pid`.
std::string Leftover(pid_t pid, int n) {
  return ".kalmiron-" + std::to_string(pid) + "-" + std::to_string(n);
}

// What a killed program left of its replacement files is removed by the next
// one, under its lock, in the drive root, TMP and ANSI; hidden names of a
// process that still runs, and other hidden files, stay. However many
// hidden names of its own number are taken, a replacement finds its way.
TEST_F(OutputLinks, ReplacementFilesLeftBehindAreRemovedAndNeverInTheWay) {
  fs::create_directories(Tmp("ANSI"));
  WriteHostFile(Tmp("A.TXT"), Utf16(kTextA));
  WriteHostFile(outside_.Path("user.txt"), kOutside);
  const auto linkOutput = [&] {
    fs::remove(Tmp("ANSI/A.TXT"));
    fs::create_symlink(outside_.Path("user.txt"), Tmp("ANSI/A.TXT"));
  };
  linkOutput();
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::vector<std::string> kept = {Leftover(getpid(), 0), ".kalmiron-notes"};
  for (const std::string& directory : {drive_.Root(), Tmp(""), Tmp("ANSI")}) {
    for (const int n : {0, 7}) WriteHostFile(directory + "/" + Leftover(gone, n), "");
  }
  for (const std::string& name : kept) WriteHostFile(Tmp(name), "");

  testing::StartedBinary program(testing::kProgram, {},
                                 {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}}, "",
                                 {.holdInput = true});
  ASSERT_TRUE(testing::WaitUntil([&] {
    return program.OutputSoFar().find("Fertig! 1 Datei(en)") != std::string::npos;
  })) << program.OutputSoFar();
  EXPECT_EQ(testing::HostEntries(drive_.Root()), std::vector<std::string>{"TMP"});
  EXPECT_EQ(testing::HostEntries(Tmp("")),
            (std::vector<std::string>{kept[0], kept[1], "A.TXT", "ANSI"}));
  EXPECT_EQ(testing::HostEntries(Tmp("ANSI")), std::vector<std::string>{"A.TXT"});

  // A second pass, with every hidden name of the program's first hundred taken.
  linkOutput();
  for (int n = 0; n < 100; ++n) WriteHostFile(Tmp("ANSI/" + Leftover(program.Pid(), n)), "");
  const pid_t first = program.Pid();
  program.SendInput("\r\x1b");
  const RunResult result = program.Wait();
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string done = "Fertig! 1 Datei(en)";
  EXPECT_NE(result.out.find(done), result.out.rfind(done)) << "two passes";
  EXPECT_TRUE(IsPlainFile(Tmp("ANSI/A.TXT")));
  EXPECT_EQ(ReadHostFile(Tmp("ANSI/A.TXT")), kTextA + "\r\n");
  EXPECT_EQ(ReadHostFile(outside_.Path("user.txt")), kOutside);
  EXPECT_EQ(testing::HostEntries(Tmp("ANSI")).size(), 101u);

  // The next program finds that process gone, and its names with it.
  const RunResult next = testing::RunBinary(
      testing::kProgram, {}, {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}}, "\x1b");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(testing::HostEntries(Tmp("ANSI")), std::vector<std::string>{"A.TXT"}) << first;
}

// A plain output that exists is written in place: the same file, cut to its
// new bytes.
TEST_F(OutputLinks, APlainOutputIsWrittenInPlace) {
  fs::create_directories(Tmp("ANSI"));
  WriteHostFile(Tmp("A.TXT"), Utf16(kTextA));
  WriteHostFile(Tmp("ANSI/A.TXT"), std::string(5000, 'x'));
  struct stat before {};
  ASSERT_EQ(stat(Tmp("ANSI/A.TXT").c_str(), &before), 0);

  const RunResult result = testing::RunBinary(
      testing::kProgram, {}, {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}}, "\x1b");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadHostFile(Tmp("ANSI/A.TXT")), kTextA + "\r\n");
  struct stat after {};
  ASSERT_EQ(stat(Tmp("ANSI/A.TXT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

}  // namespace
}  // namespace kal
