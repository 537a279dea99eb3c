// Host names of every kind in C:\TMP: blanks, several dots, characters
// outside code page 437, case twins, a very long name, links, hidden entries.
// The real kalmiron converts every regular .txt file under the DOS name the
// drive gives it, the one the bundled interpreter's listing shows, and ends
// normally.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::HostEntries;
using testing::ReadHostFile;
using testing::RunResult;
using testing::TempDrive;
using testing::Utf16;
using testing::WriteHostFile;

using testing::kInterpreter;
using testing::kProgram;

// The TXT names of a listing's short-form lines: name in columns 1-8, a
// blank in column 9, the extension in columns 10-12.
std::set<std::string> TxtNamesListed(const std::string& listing) {
  std::set<std::string> names;
  for (const std::string& line : testing::CrLfLines(listing)) {
    if (line.size() < 12 || line[8] != ' ' || line.substr(9, 3) != "TXT") continue;
    const std::string base = line.substr(0, 8);
    names.insert(base.substr(0, base.find_last_not_of(' ') + 1) + ".TXT");
  }
  return names;
}

TEST(HostNames, EveryTextFileIsConvertedUnderItsDosName) {
  TempDrive drive;
  const std::string tmp = drive.Path("TMP");
  struct TextFile {
    std::string hostName;
    std::string dosName;     // code page 437, as the listing shows it
    std::string outputName;  // the host name of its output, in UTF-8
  };
  const std::vector<TextFile> files{
      {"with blank.txt", "WITHBL~1.TXT", "WITHBL~1.TXT"},
      {"several.dots.here.txt", "SEVERA~1.TXT", "SEVERA~1.TXT"},
      // No character of these has a code: the alias is the number alone.
      {"\u041F\u0440\u0438\u0432\u0435\u0442.txt", "~1.TXT", "~1.TXT"},
      {"\u65E5\u672C.txt", "~2.TXT", "~2.TXT"},
      // Code page 437 has these: a valid 8.3 name of its own.
      {"Gr\u00FC\u00DFe.txt",
       "GR\x81\xE1"
       "E.TXT",
       "GR\u00FC\u00DFE.TXT"},
      // Case twins: the first in sorted order keeps the name.
      {"CASE.TXT", "CASE.TXT", "CASE.TXT"},
      {"Case.txt", "CASE~1.TXT", "CASE~1.TXT"},
      {std::string(196, 'a') + ".txt", "AAAAAA~1.TXT", "AAAAAA~1.TXT"},
      {"link.txt", "LINK.TXT", "LINK.TXT"},  // a link to a file elsewhere on the drive
  };
  const auto textOf = [](std::size_t i) {
    return "Datei " + std::to_string(i) + "\r\nK\xE4se und Br\xF6tchen";
  };
  fs::create_directory(drive.Path("ELSEWHERE"));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = files[i].hostName == "link.txt" ? drive.Path("ELSEWHERE/target.txt")
                                                             : tmp + "/" + files[i].hostName;
    WriteHostFile(path, Utf16(textOf(i)));
  }
  fs::create_symlink("../ELSEWHERE/target.txt", tmp + "/link.txt");
  // Neither of these is a file the program may see: a link that names
  // nothing, and a hidden entry.
  fs::create_symlink("nirgends.txt", tmp + "/x.txt");
  WriteHostFile(tmp + "/.hidden.txt", Utf16("versteckt"));

  const std::map<std::string, std::string> environment{{"KALMIRON_DRIVE_C", drive.Root()},
                                                       {"COMSPEC", ""}};
  std::set<std::string> dosNames;
  for (const TextFile& file : files) dosNames.insert(file.dosName);
  const RunResult listing = testing::RunBinary(kInterpreter, {"/C", "dir", "c:\\tmp"}, environment);
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(TxtNamesListed(listing.out), dosNames) << listing.out;

  const RunResult result = testing::RunBinary(kProgram, {}, environment, "\x1b");
  EXPECT_EQ(result.status, 0) << result.out.substr(result.out.size() -
                                                   std::min<std::size_t>(result.out.size(), 200));
  EXPECT_NE(result.out.find("Fertig! " + std::to_string(files.size()) + " Datei(en)"),
            std::string::npos);

  std::set<std::string> expectedOutputs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].hostName);
    expectedOutputs.insert(files[i].outputName);
    EXPECT_EQ(ReadHostFile(tmp + "/ANSI/" + files[i].outputName), textOf(i) + "\r\n");
    EXPECT_EQ(ReadHostFile(tmp + "/" + files[i].hostName), Utf16(textOf(i)));
  }
  EXPECT_EQ(HostEntries(tmp + "/ANSI"),
            std::vector<std::string>(expectedOutputs.begin(), expectedOutputs.end()));
  // The scratch files are gone; the link and the hidden file are as they were.
  std::set<std::string> expectedEntries{"ANSI", "x.txt", ".hidden.txt"};
  for (const TextFile& file : files) expectedEntries.insert(file.hostName);
  EXPECT_EQ(HostEntries(tmp),
            std::vector<std::string>(expectedEntries.begin(), expectedEntries.end()));
  EXPECT_TRUE(fs::is_symlink(tmp + "/x.txt"));
  EXPECT_FALSE(fs::exists(tmp + "/nirgends.txt"));
  EXPECT_EQ(ReadHostFile(tmp + "/.hidden.txt"), Utf16("versteckt"));
}

}  // namespace
}  // namespace kal
