// The host lines that tell a user what to do next: a line too long for the
// line limit is named with its number and length, after the report of a pass
// and beside the filter's and the named files' lines; a pass that found
// nothing to convert says where its files go.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::RunBinary;
using testing::RunResult;
using testing::TempDirectory;
using testing::TempDrive;
using testing::Utf16;
using testing::WriteHostFile;

/// A pass over `drive`, Escape to leave.
RunResult Pass(const TempDrive& drive) {
  return RunBinary(testing::kProgram, {},
                   {{"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}, {"LC_ALL", "C.UTF-8"}},
                   "\x1b");
}

/// The line about `name`'s line too long for the line limit.
std::string TooLongLine(const std::string& name, int line, std::size_t bytes, bool lfOnly) {
  return "kalmiron: " + name + ": line " + std::to_string(line) + " has " + std::to_string(bytes) +
         " bytes, more than the 32767 a line can hold" +
         (lfOnly ? "; its lines end in LF without CR, which --windows-1252 keeps as lines" : "") +
         "\n";
}

struct LongCase {
  const char* what;
  std::string text;  // UTF-16 with its mark
  int line;
  std::size_t bytes;  // as the conversion reads them: NUL bytes dropped, the mark kept
  bool lfOnly;
};

const std::vector<LongCase>& LongCases() {
  std::string lfOnly, crLf;
  for (int i = 0; i < 1800; ++i) lfOnly += std::string(50, 'x') + "\n";
  crLf = "kurz\r\nauch kurz\r\n" + std::string(40000, 'a') + "\r\nnoch eine\r\n";
  static const std::vector<LongCase> cases{
      {"LF-only line ends, one line of the whole file", Utf16(lfOnly), 1, 2 + 1800 * 51, true},
      // The LF of the CR LF before is the line's first byte as read.
      {"a third line of 40,000 characters", Utf16(crLf), 3, 40001, false},
  };
  return cases;
}

TEST(ToldLines, ALineTooLongForTheLimitIsNamedAfterThePassesReport) {
  for (const LongCase& c : LongCases()) {
    SCOPED_TRACE(c.what);
    TempDrive drive;
    WriteHostFile(drive.Path("TMP/LONG.TXT"), c.text);
    const RunResult pass = Pass(drive);
    EXPECT_EQ(pass.status, 5);
    const std::string told = TooLongLine("C:\\TMP\\LONG.TXT", c.line, c.bytes, c.lfOnly);
    const std::size_t report = pass.err.find("Unzul\xC3\xA4ssiger Funktionsaufruf");
    const std::size_t at = pass.err.find(told);
    EXPECT_NE(report, std::string::npos) << pass.err;
    ASSERT_NE(at, std::string::npos) << pass.err;
    EXPECT_LT(report, at);
    EXPECT_EQ(at + told.size(), pass.err.size()) << "the last line";
  }
}

TEST(ToldLines, TheFilterAndNamedFilesNameTheLongLineAndGoOnWithTheNextFile) {
  for (const LongCase& c : LongCases()) {
    SCOPED_TRACE(c.what);
    TempDirectory files;
    WriteHostFile(files.Path("long.txt"), c.text);
    WriteHostFile(files.Path("next.txt"), Utf16("weiter\r\n"));
    const std::string told = TooLongLine(files.Path("long.txt"), c.line, c.bytes, c.lfOnly);
    const std::string stopped =
        "kalmiron: " + files.Path("long.txt") + ": conversion stopped by run-time error 5\n";
    const std::string joined =
        c.lfOnly
            ? "kalmiron: " + files.Path("long.txt") +
                  ": lines ending in LF without CR were joined (--windows-1252 keeps such lines)\n"
            : "";

    const RunResult filter = RunBinary(
        testing::kProgram, {"--convert", files.Path("long.txt"), files.Path("next.txt")}, {});
    EXPECT_EQ(filter.status, 5);
    EXPECT_TRUE(filter.out.ends_with("weiter\r\n\r\n"));
    EXPECT_EQ(filter.err, stopped + joined + told);

    const RunResult named =
        RunBinary(testing::kProgram, {files.Path("long.txt"), files.Path("next.txt")}, {});
    EXPECT_EQ(named.status, 5);
    EXPECT_EQ(named.err, stopped + joined + told + "kalmiron: 1 file(s) converted\n");
    EXPECT_EQ(testing::ReadHostFile(files.Path("ANSI/next.txt")), "weiter\r\n\r\n");
  }
}

TEST(ToldLines, APassThatFoundNoTxtSaysWhichHostFolderCTmpIs) {
  struct Case {
    const char* what;
    const char* folder;  // TMP's host name
    bool withText;
  };
  const Case cases[] = {
      {"an empty TMP", "TMP", false},
      {"a TMP of lower-case letters", "tmp", false},
      {"a TMP with a file to convert", "TMP", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDrive drive;
    fs::remove(drive.Path("TMP"));
    fs::create_directory(drive.Path(c.folder));
    WriteHostFile(drive.Path(std::string(c.folder) + "/NOTES.DOC"), "kein Text");
    if (c.withText) WriteHostFile(drive.Path(std::string(c.folder) + "/A.TXT"), Utf16("a\r\n"));
    const RunResult pass = Pass(drive);
    EXPECT_EQ(pass.status, 0);
    EXPECT_EQ(pass.err, c.withText
                            ? ""
                            : "kalmiron: no *.TXT file in C:\\TMP, which is the folder " +
                                  drive.Path(c.folder) + ": put the files to convert there\n");
  }
}

}  // namespace
}  // namespace kal
