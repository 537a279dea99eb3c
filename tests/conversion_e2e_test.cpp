// The real kalmiron on a temporary drive, with keys from a file and the screen
// characters going to a file, as a script would run it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace {

namespace fs = std::filesystem;
using kal::testing::HostEntries;
using kal::testing::Occurrences;
using kal::testing::ReadHostFile;
using kal::testing::RunResult;
using kal::testing::TempDirectory;
using kal::testing::Utf16;
using kal::testing::WriteHostFile;

// A drive C: in a fresh temporary directory.
class ProgramRun : public ::testing::Test {
 protected:
  fs::path Drive() const { return drive_.Root(); }

  // Runs build/kalmiron with `keys` as standard input and, when given, COMSPEC
  // (otherwise without one). The interpreter's complaints go to standard
  // error, apart from the screen output the tests look at.
  RunResult Run(const std::string& keys, const std::string& comspec = "") {
    return kal::testing::RunBinary(kal::testing::kProgram, {},
                                   {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", comspec}},
                                   keys);
  }

  TempDirectory drive_;
};

TEST_F(ProgramRun, ConvertsEveryTxtFileOfTmp) {
  fs::create_directories(Drive() / "TMP");
  struct File {
    std::string hostName, content, dosName, converted;
  };
  const std::vector<File> files{
      {"NOTES.TXT",
       Utf16("Gr\xFC\xDF"
             "e\r\n\xC4rger \xFC"
             "ber \xD6l\r\n",
             false),
       "NOTES.TXT",
       "Gr\xFC\xDF"
       "e\r\n\xC4rger \xFC"
       "ber \xD6l\r\n\r\n"},
      {"lower.txt", Utf16("Hallo", true), "LOWER.TXT", "Hallo\r\n"},
      {"langerdateiname.txt", Utf16("lang\r\n", false), "LANGER~1.TXT", "lang\r\n\r\n"},
  };
  for (const File& file : files) WriteHostFile(Drive() / "TMP" / file.hostName, file.content);
  WriteHostFile(Drive() / "TMP" / "DATA.BIN", Utf16("binary", false));

  const RunResult outcome = Run("\x1b");
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(HostEntries(drive_.Path("TMP/ANSI")),
            (std::vector<std::string>{"LANGER~1.TXT", "LOWER.TXT", "NOTES.TXT"}));
  for (const File& file : files) {
    EXPECT_EQ(ReadHostFile(Drive() / "TMP" / "ANSI" / file.dosName), file.converted)
        << file.hostName;
    EXPECT_EQ(ReadHostFile(Drive() / "TMP" / file.hostName), file.content)
        << file.hostName << " changed";
  }
  // The listing and the name list file are gone; the inputs are untouched.
  EXPECT_EQ(HostEntries(drive_.Path("TMP")),
            (std::vector<std::string>{"ANSI", "DATA.BIN", "NOTES.TXT", "langerdateiname.txt",
                                      "lower.txt"}));
  EXPECT_EQ(Occurrences(outcome.out, "Fertig!"), 1);
}

TEST_F(ProgramRun, SecondPassConvertsAgainPastTheDirectoryMessage) {
  fs::create_directories(Drive() / "TMP" / "ANSI");
  WriteHostFile(Drive() / "TMP" / "NOTES.TXT", Utf16("eins\r\nzwei", false));
  WriteHostFile(Drive() / "TMP" / "ANSI" / "NOTES.TXT",
                std::string(5000, 'x'));  // a longer old output

  const RunResult outcome = Run("\r\x1b");
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(ReadHostFile(Drive() / "TMP" / "ANSI" / "NOTES.TXT"), "eins\r\nzwei\r\n");
  EXPECT_EQ(Occurrences(outcome.out, "Verzeichnis existiert bereits"), 2);
  EXPECT_EQ(Occurrences(outcome.out, "Fertig!"), 2);
  EXPECT_EQ(HostEntries(drive_.Path("TMP")), (std::vector<std::string>{"ANSI", "NOTES.TXT"}));
}

TEST_F(ProgramRun, FailuresEndWithTheirErrorNumber) {
  struct Case {
    const char* what;
    bool tmp;
    std::string comspec;
    int status;
    std::string message;
  };
  const std::vector<Case> cases{
      {"C:\\TMP missing", false, "", 76, "Pfad nicht gefunden"},
      {"COMSPEC names a missing file", true, "C:\\NOPE\\COMMAND.COM", 5,
       "Unzul\x84ssiger Funktionsaufruf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Drive() / "TMP");
    if (c.tmp) fs::create_directories(Drive() / "TMP");
    const RunResult outcome = Run("\x1b", c.comspec);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.out.find(c.message), std::string::npos) << outcome.out;
  }
}

}  // namespace
