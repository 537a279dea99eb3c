#include "conversion/listing_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime_error.h"
#include "tests/raised_error.h"
#include "tests/test_support.h"

namespace kal {
namespace {

using testing::RaisedError;

// The line with "·" spelled as a blank and "→" as a tab.
ByteString Line(std::string text) {
  for (auto [mark, byte] : {std::pair<std::string, char>{"·", ' '}, {"→", '\t'}}) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
      text.replace(at, mark.size(), 1, byte);
    }
  }
  return ByteString(text);
}

TEST(ExamineListingLine, Names) {
  struct Case {
    std::string line;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases{
      {"README···TXT·····1234", "README.TXT"},
      {"ABCDEFGH·TXT·····99", "ABCDEFGH.TXT"},
      {"notes····txt··5", "notes.TXT"},
      {"README···TxT·····1234", "README.TXT"},
      {"MEMO·····TXT", "MEMO.TXT"},
      {"ABCDE·FG·TXT", "ABCDEFG.TXT"},
      {"·········TXT", ".TXT"},
      {"ABCDEFGHI·TXT", std::nullopt},
      {"ABC······TXTX··1", std::nullopt},
      {"ABC······TXTX··abc.txt", std::nullopt},
      {"LONGFI~1·TXT·····12·longfilename.txt", "LONGFI~1.TXT"},
      {"1.234·Readme.TXT", "Readme.TXT"},
      {"1.234·abcdefgh.txt", "abcdefgh.txt"},
      {"1.234·abcdefghi.txt", std::nullopt},
      {"1.234·my·notes.txt", "notes.txt"},
      {"1.234·READ.ME.txt", "READ.ME.txt"},
      {"1.234·a.txt.bak", std::nullopt},
      {"1.234·x.txt·more", "x.txt"},
      {"x.txt", "x.txt"},
      {"ABC→TXT", std::nullopt},
      {"DIRLIST·TMP····0", std::nullopt},
      {"", std::nullopt},
      // A line of the interpreter's listing, and a name with a code page 437 umlaut.
      {"README···TXT·········1.234·01.02.24··12:00", "README.TXT"},
      {"M\x84RZ·····TXT·········99·01.02.24··12:00", "M\x84RZ.TXT"},
      // A tab is no blank: the name start falls back to the line's start.
      {"1.234→x.txt", "1.234\tx.txt"},
      // The pattern's blank in columns 2-8 with a failing end test fetches no window.
      {"ABC·TXTX", std::nullopt},
      // Only the first occurrence counts.
      {"ABCDEFGHI·TXT···NOTES····TXT", std::nullopt},
      {"·Verzeichnis·von·C:\\TMP", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ByteString> name = ExamineListingLine(Line(c.line));
    ASSERT_EQ(name.has_value(), c.name.has_value()) << c.line;
    if (name) {
      EXPECT_EQ(name->View(), *c.name) << c.line;
    }
  }
}

TEST(ExamineListingLine, LinesOutsideTheLayoutRaiseErrorFive) {
  // A pattern at column 1 (whatever the end test gives), and the blank of
  // " txt" in columns 2-8 with a passing end test.
  for (const std::string line :
       {"·TXT", "·TXTX", ".txt", ".TXT·x", ".txtx", "ABC·TXT", "A·TXT·1", "ABCDEFG·TXT"}) {
    const int code = RaisedError([&] { ExamineListingLine(Line(line)); });
    EXPECT_EQ(code, kIllegalFunctionCall) << line;
  }
}

}  // namespace
}  // namespace kal
