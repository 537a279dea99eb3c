// An output never goes through a link: the real kalmiron, and the bundled
// interpreter's redirection it runs, meet outputs and scratch files that are
// symbolic links (into the drive, out of it, to a device), hard links of a
// user's file, and a named pipe. Each such name gets a new regular file of
// its own, every other name keeps its bytes, and the pass does all its work.

#include <gtest/gtest.h>
#include <sys/stat.h>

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
