/*
 * Checks the interpreter's text functions by direct calls, without a drive or a child process. On
 * the way in, program arguments become one command line, which is then split into verb, arguments
 * and redirection target. On the way out, directory entries become lines in fixed columns, and a
 * listing adds the heading and the totals. Expected texts are written out in full, so a shift by
 * one blank fails a test. Entries built without a time are expected at 23.12.24 11:27.
 */
#include "command/interpreter.h"

#include <gtest/gtest.h>

#include <ctime>

#include "tests/dos_entries.h"
#include "tests/test_support.h"

namespace kal::command {
namespace {

using platform::DosEntry;
using testing::Directory;
using testing::File;
using testing::LocalTimeUtc;
using testing::Utc;

using EntryLineFormat = LocalTimeUtc;

TEST_F(EntryLineFormat, PutsNameExtensionSizeDateAndTimeInFixedColumns) {
  struct Case {
    DosEntry entry;
    std::string line;
  };
  // Sizes are right-aligned in 13 columns and "<DIR>" is left-aligned in them. A longer size is
  // not cut but pushes the date to the right: 1.234.567.890.123 takes 17 columns. A name without
  // an extension leaves columns 10-12 blank, and "." and ".." are names as a whole, not split at
  // their dot.
  const std::vector<Case> cases{
      {File("README.TXT", 1234), "README   TXT         1.234 23.12.24  11:27"},
      {File("ABCDEFGH.TX", 0), "ABCDEFGH TX              0 23.12.24  11:27"},
      {File("X", 999, Utc(2005, 1, 2, 3, 4)), "X                      999 02.01.05  03:04"},
      {File("LONGFI~1.TXT", 1000, Utc(2000, 10, 31, 23, 59)),
       "LONGFI~1 TXT         1.000 31.10.00  23:59"},
      {File("BIG.DAT", 1234567890123ULL), "BIG      DAT 1.234.567.890.123 23.12.24  11:27"},
      {Directory("ANSI"), "ANSI         <DIR>         23.12.24  11:27"},
      {Directory("NOTES.TXT"), "NOTES    TXT <DIR>         23.12.24  11:27"},
      {Directory("."), ".            <DIR>         23.12.24  11:27"},
      {Directory(".."), "..           <DIR>         23.12.24  11:27"},
  };
  for (const Case& c : cases) {
    const std::string line = FormatEntryLine(c.entry);
    EXPECT_EQ(line, c.line) << c.entry.dosName;
    // Column 13, right behind the extension, is a blank whatever follows.
    EXPECT_EQ(line.at(12), ' ') << c.entry.dosName;
  }
}

TEST(Thousands, SeparatesGroupsOfThreeDigits) {
  // 999 and 1000 lie on both sides of the first separator. The last value is the largest a
  // uint64_t holds: 20 digits and 6 dots.
  const std::vector<std::pair<uint64_t, std::string>> cases{
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1.000"},
      {123456, "123.456"},
      {1234567, "1.234.567"},
      {18446744073709551615ULL, "18.446.744.073.709.551.615"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(WithThousands(value), text) << value;
}

using ListingFormat = LocalTimeUtc;

/// The whole text of a listing of `entries` in `directory`.
std::string FormatListing(std::string_view directory,
                          const std::vector<platform::DosEntry>& entries, uint64_t freeBytes) {
  ListingText text(directory);
  for (const platform::DosEntry& entry : entries) text.AddEntry(entry);
  // Must come after the last entry, because it prints the totals AddEntry has summed up so far.
  text.AddSummary(freeBytes);
  // Text() gives a reference into the local object; returning by value copies the text before that
  // object is gone.
  return text.Text();
}

TEST_F(ListingFormat, HasHeadingEntriesAndSummaryWithCrLf) {
  // The totals are 1234 + 1000000 = 1.001.234 bytes in 2 files, and "." and ".." count as
  // directories beside ANSI, which makes 3. Both numbers of the summary end in column 36.
  EXPECT_EQ(FormatListing("C:\\TMP",
                          {Directory("."), Directory(".."), Directory("ANSI"),
                           File("README.TXT", 1234), File("ZETA.DAT", 1000000)},
                          12345678),
            " Datentr\x84"
            "ger in Laufwerk C: hat keine Bezeichnung\r\n"
            "\r\n"
            " Verzeichnis von C:\\TMP\r\n"
            "\r\n"
            ".            <DIR>         23.12.24  11:27\r\n"
            "..           <DIR>         23.12.24  11:27\r\n"
            "ANSI         <DIR>         23.12.24  11:27\r\n"
            "README   TXT         1.234 23.12.24  11:27\r\n"
            "ZETA     DAT     1.000.000 23.12.24  11:27\r\n"
            "    2 Datei(en)            1.001.234 Byte\r\n"
            "    3 Verzeichnis(se)     12.345.678 Byte frei\r\n");
}

TEST(CommandLineArguments, TakeEverythingAfterSlashC) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> line;
  };
  // The rest is kept as it stands, with the blank that joined the arguments: "/c" and "MD" give "
  // MD". No blank is needed after the switch, so "/Cdir" gives "dir". "/C" alone gives an empty
  // line, which is not the same as nothing, the answer to a missing /C.
  const std::vector<Case> cases{
      {{"/C dir c:\\tmp > c:\\tmp\\dirlist.tmp"}, " dir c:\\tmp > c:\\tmp\\dirlist.tmp"},
      {{"/c", "MD", "c:\\tmp\\ANSI"}, " MD c:\\tmp\\ANSI"},
      {{"/Cdir"}, "dir"},
      {{"  /C", "x"}, " x"},
      {{"/C"}, ""},
      {{}, std::nullopt},
      {{"dir"}, std::nullopt},
      {{"/K", "dir"}, std::nullopt},
      {{"/"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLineOfArguments(c.arguments), c.line) << ::testing::PrintToString(c.arguments);
  }
}

TEST(CommandLineParse, SplitsVerbArgumentsAndRedirection) {
  struct Case {
    std::string text;
    std::string verb;
    std::vector<std::string> arguments;
    std::optional<std::string> redirection;
  };
  // The verb alone is put in upper case. The redirection may stand anywhere: in "dir >out.txt
  // c:\tmp" the word after the target is still an argument. An empty line and a line with nothing
  // but a redirection are accepted, with an empty verb.
  const std::vector<Case> cases{
      {"dir", "DIR", {}, std::nullopt},
      {" DiR c:\\tmp", "DIR", {"c:\\tmp"}, std::nullopt},
      {" dir c:\\tmp > c:\\tmp\\dirlist.tmp", "DIR", {"c:\\tmp"}, "c:\\tmp\\dirlist.tmp"},
      {"dir c:\\tmp>c:\\tmp\\dirlist.tmp", "DIR", {"c:\\tmp"}, "c:\\tmp\\dirlist.tmp"},
      {"dir >out.txt c:\\tmp", "DIR", {"c:\\tmp"}, "out.txt"},
      {"  md \t c:\\tmp\\ANSI  ", "MD", {"c:\\tmp\\ANSI"}, std::nullopt},
      {"mkdir\tx y", "MKDIR", {"x", "y"}, std::nullopt},
      {"", "", {}, std::nullopt},
      {"> x", "", {}, "x"},
  };
  for (const Case& c : cases) {
    const ParsedLine parsed = ParseCommandLine(c.text);
    // Ends the test here if the line was refused, since the checks below dereference it.
    ASSERT_TRUE(parsed.line) << c.text;
    EXPECT_EQ(parsed.line->verb, c.verb) << c.text;
    EXPECT_EQ(parsed.line->arguments, c.arguments) << c.text;
    EXPECT_EQ(parsed.line->redirection, c.redirection) << c.text;
  }
  // Covers a target that is missing or just blanks, a second redirection after a complete one, and
  // ">>", where the second ">" stands in place of the target.
  for (const std::string text : {"dir >", "dir > ", "dir > a > b", "dir >> a", ">"}) {
    const ParsedLine parsed = ParseCommandLine(text);
    EXPECT_FALSE(parsed.line) << text;
    EXPECT_EQ(parsed.problem, "Syntaxfehler") << text;
  }
}

}  // namespace
}  // namespace kal::command
