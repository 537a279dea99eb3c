// The program finds its files by scanning the listing that the bundled
// interpreter writes: the real kalmiron-command lists a drive's C:\TMP, and
// the program's scan of that text must yield the name of every .TXT entry
// and no name from any other line (heading, directories, other extensions,
// the summary).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "conversion/listing_scan.h"
#include "runtime/byte_string.h"
#include "tests/test_support.h"

namespace kal {
namespace {

namespace fs = std::filesystem;

TEST(InterpreterListing, ScanOfTheListingFindsExactlyTheTxtEntries) {
  const testing::TempDrive drive;
  struct File {
    std::string hostName;
    std::uintmax_t size;
  };
  // A file size far wider than its column, a long host name under its alias,
  // names that hold TXT in other places.
  const std::vector<File> files{
      {"1.TXT", 5},
      {"A.TX", 1},
      {"ABCDEFGH.TXT", 0},
      {"DIRLIST.TMP", 0},
      {"longfile name.txt", 12345678901234ULL},
      {"README.TXT", 1234},
      {"TXT", 3},
      {"TXT.TXT", 9},
      {"X.T", 2},
  };
  for (const File& file : files) {
    const std::string path = drive.Path("TMP/" + file.hostName);
    testing::WriteHostFile(path, "");
    fs::resize_file(path, file.size);  // sparse: no disk space taken
  }
  fs::create_directory(drive.Path("TMP/NOTES.TXT"));

  const testing::RunResult listing = testing::RunBinary(
      testing::kInterpreter, {"/C", "dir", "c:\\tmp"}, {{"KALMIRON_DRIVE_C", drive.Root()}});
  ASSERT_EQ(listing.status, 0) << listing.err;
  ASSERT_NE(listing.out.find("12.345.678.901.234"), std::string::npos) << listing.out;
  std::vector<std::string> names;
  for (const std::string& line : testing::CrLfLines(listing.out)) {
    if (const std::optional<ByteString> name = ExamineListingLine(ByteString(line))) {
      names.emplace_back(name->View());
    }
  }
  const std::vector<std::string> expected{"1.TXT",     "ABCDEFGH.TXT", "LONGFI~1.TXT",
                                          "NOTES.TXT", "README.TXT",   "TXT.TXT"};
  EXPECT_EQ(names, expected) << listing.out;
}

}  // namespace
}  // namespace kal
