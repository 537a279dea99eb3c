// The bundled interpreter's listing as the program's scan reads it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "conversion/listing_scan.h"
#include "runtime/byte_string.h"
#include "tests/dos_entries.h"
#include "tests/test_support.h"

namespace kal::command {
namespace {

using testing::Directory;
using testing::File;
using ListingFormat = testing::LocalTimeUtc;

// The program finds its files by scanning the listing's text; every .TXT
// entry must yield its name there and no other line any name.
TEST_F(ListingFormat, ScanOfTheListingFindsExactlyTheTxtEntries) {
  Listing listing{
      "C:\\TMP",
      {Directory("."), Directory(".."), File("1.TXT", 5), File("A.TX", 1), File("ABCDEFGH.TXT", 0),
       File("DIRLIST.TMP", 0), File("LONGFI~1.TXT", 12345678901234ULL), Directory("NOTES.TXT"),
       File("README.TXT", 1234), File("TXT", 3), File("TXT.TXT", 9), File("X.T", 2)},
      9876543210};
  std::vector<std::string> names;
  for (const std::string& line : testing::CrLfLines(FormatListing(listing))) {
    if (const std::optional<ByteString> name = ExamineListingLine(ByteString(line))) {
      names.emplace_back(name->View());
    }
  }
  const std::vector<std::string> expected{"1.TXT",     "ABCDEFGH.TXT", "LONGFI~1.TXT",
                                          "NOTES.TXT", "README.TXT",   "TXT.TXT"};
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace kal::command
