// The real kalmiron-command binary, run on temporary drives.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "tests/test_support.h"

namespace kal::command {
namespace {

using testing::CrLfLines;
using testing::ReadHostFile;
using testing::RunBinary;
using testing::RunResult;

using testing::kInterpreter;

// 01.06.23 08:09 UTC, the time every entry of the drive is given.
constexpr std::time_t kStamp = 1685606940;

// googletest builds a new fixture object for every test, so tests never see one another's files.
// The cases looped over inside one test do share the drive, and what one case creates is still
// there for the next.
class InterpreterRun : public ::testing::Test {
 protected:
  // Lays out C:\TMP with two files that listings show, a dot file that they must leave out, and an
  // empty directory. The sizes 1234 and 5 reappear in the expected totals, so changing them means
  // changing the summaries as well.
  void SetUp() override {
    testing::WriteHostFile(drive_.Path("TMP/README.TXT"), std::string(1234, 'r'));
    testing::WriteHostFile(drive_.Path("TMP/Long File Name.txt"), "12345");
    testing::WriteHostFile(drive_.Path("TMP/.hidden"), "abc");
    std::filesystem::create_directory(drive_.Path("TMP/ANSI"));
    // Stamping comes after all creation, because adding an entry to a directory moves that
    // directory's modification time. TMP and the drive's root are stamped too, since the listing
    // of C:\TMP shows times for "." and "..". The dot file needs no stamp, as no expected listing
    // contains it.
    for (const char* path : {"TMP/README.TXT", "TMP/Long File Name.txt", "TMP/ANSI", "TMP", ""}) {
      const timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
      utimensat(AT_FDCWD, drive_.Path(path).c_str(), times, 0);
    }
  }

  RunResult Run(const std::vector<std::string>& arguments) {
    // Listings print local time, so the zone is fixed to UTC; otherwise the expected 08:09 would
    // depend on the host's setting.
    return RunBinary(kInterpreter, arguments, {{"KALMIRON_DRIVE_C", drive_.Root()}, {"TZ", "UTC"}});
  }

  testing::TempDrive drive_;
};

// All lines but the last, which holds the free space of the host's disk.
void ExpectListing(const std::string& text, const std::vector<std::string>& lines,
                   const std::string& summary, const std::string& context) {
  std::vector<std::string> got = CrLfLines(text);
  // back() and pop_back() below need at least one line. A fatal assertion leaves only this helper,
  // so the calling test carries on with its next case.
  ASSERT_FALSE(got.empty()) << context;
  const std::string last = got.back();
  got.pop_back();
  EXPECT_EQ(got, lines) << context;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. Together with the ending checked next, it leaves just the number of free bytes open.
  EXPECT_EQ(last.rfind(summary, 0), 0u) << context << ": " << last;
  EXPECT_TRUE(last.ends_with(" Byte frei")) << context << ": " << last;
  EXPECT_TRUE(text.ends_with("\r\n")) << context;
}

// The byte 0x84 is the a-umlaut of code page 437. The tests compare these bytes unconverted,
// because the output goes to a program and not to a person's terminal.
const std::string kHeading =
    " Datentr\x84"
    "ger in Laufwerk C: hat keine Bezeichnung";

TEST_F(InterpreterRun, DirListsToStandardOutput) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
    std::string summary;
  };
  // The cases also vary how the command line arrives: as one argument or split into words, and in
  // either case of letters. In the first, 1.239 is 1234 + 5, so the 3 bytes of .hidden are not
  // counted, while "." and ".." do count among the 3 directories. Naming a file lists it alone
  // under its directory's heading, and no path at all means the root, which has no "." or "..".
  const std::vector<Case> cases{
      {{"/C dir c:\\tmp"},
       {kHeading, "", " Verzeichnis von C:\\TMP", "", ".            <DIR>         01.06.23  08:09",
        "..           <DIR>         01.06.23  08:09", "ANSI         <DIR>         01.06.23  08:09",
        "LONGFI~1 TXT             5 01.06.23  08:09", "README   TXT         1.234 01.06.23  08:09",
        "    2 Datei(en)                1.239 Byte"},
       "    3 Verzeichnis(se) "},
      {{"/c", "DIR", "C:\\TMP\\readme.txt"},
       {kHeading, "", " Verzeichnis von C:\\TMP", "", "README   TXT         1.234 01.06.23  08:09",
        "    1 Datei(en)                1.234 Byte"},
       "    0 Verzeichnis(se) "},
      {{"/C", "Dir"},
       {kHeading, "", " Verzeichnis von C:\\", "", "TMP          <DIR>         01.06.23  08:09",
        "    0 Datei(en)                    0 Byte"},
       "    1 Verzeichnis(se) "},
  };
  for (const Case& c : cases) {
    const std::string context = ::testing::PrintToString(c.arguments);
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 0) << context;
    EXPECT_EQ(result.err, "") << context;
    ExpectListing(result.out, c.lines, c.summary, context);
  }
}

// A pattern in the last component lists the entries of the directory before
// it that match, as the classic DIR did: `?` one character, `*` the rest of
// its part, no dot any extension; "." and ".." only where they match too.
TEST_F(InterpreterRun, DirTakesAPatternInTheLastComponent) {
  const std::vector<std::string> tmpHeading{kHeading, "", " Verzeichnis von C:\\TMP", ""};
  const std::string self = ".            <DIR>         01.06.23  08:09";
  const std::string parent = "..           <DIR>         01.06.23  08:09";
  const std::string ansi = "ANSI         <DIR>         01.06.23  08:09";
  const std::string longName = "LONGFI~1 TXT             5 01.06.23  08:09";
  const std::string readme = "README   TXT         1.234 01.06.23  08:09";
  struct Case {
    std::string path;
    std::vector<std::string> entries;
    std::string files;  // the summary's files line
    std::string directories;
  };
  const std::string twoFiles = "    2 Datei(en)                1.239 Byte";
  const std::string noFiles = "    0 Datei(en)                    0 Byte";
  // Eight question marks match the four letters of ANSI, so `?` also matches the blank positions
  // after a shorter name. The dot with nothing after it then admits only entries without an
  // extension, which drops both TXT files.
  const std::vector<Case> cases{
      {"c:\\tmp\\*.txt", {longName, readme}, twoFiles, "    0 Verzeichnis(se) "},
      {"C:\\TMP\\*", {self, parent, ansi, longName, readme}, twoFiles, "    3 Verzeichnis(se) "},
      {"c:\\tmp\\*.*", {self, parent, ansi, longName, readme}, twoFiles, "    3 Verzeichnis(se) "},
      {"c:\\tmp\\R?ADME.T?T",
       {readme},
       "    1 Datei(en)                1.234 Byte",
       "    0 Verzeichnis(se) "},
      {"c:\\tmp\\a*", {ansi}, noFiles, "    1 Verzeichnis(se) "},
      {"c:\\tmp\\????????.", {self, parent, ansi}, noFiles, "    3 Verzeichnis(se) "},
  };
  for (const Case& c : cases) {
    const RunResult result = Run({"/C dir " + c.path});
    EXPECT_EQ(result.status, 0) << c.path;
    EXPECT_EQ(result.err, "") << c.path;
    // The expected text is put together in output order: heading, matching entries, files line.
    // The directories line is passed separately because it shares its line with the changing free
    // space.
    std::vector<std::string> lines = tmpHeading;
    lines.insert(lines.end(), c.entries.begin(), c.entries.end());
    lines.push_back(c.files);
    ExpectListing(result.out, lines, c.directories, c.path);
  }
  const RunResult root = Run({"/C dir c:\\*.*"});
  ExpectListing(root.out,
                {kHeading, "", " Verzeichnis von C:\\", "",
                 "TMP          <DIR>         01.06.23  08:09", noFiles},
                "    1 Verzeichnis(se) ", "root");
  // A pattern without a dot matches any extension, whichever separator comes
  // before it and whatever dots the directories before it hold.
  std::filesystem::create_directories(drive_.Path("TMP/ANSI/X.Y"));
  // The dot in X.Y is the trap here: looking for a dot in the whole path, and not just in its last
  // component, would take `*` for a pattern that has one.
  testing::WriteHostFile(drive_.Path("TMP/ANSI/X.Y/A.TXT"), "a");
  // The listings up to the free bytes, which other programs may change between them.
  const auto listed = [&](const std::string& path) {
    const std::string out = Run({"/C dir " + path}).out;
    // The cut falls at the last "Verzeichnis(se)", so the directory count before it is still
    // compared. If the word is missing, rfind gives npos and the whole output is kept.
    return out.substr(0, out.rfind("Verzeichnis(se)"));
  };
  const std::string backslashes = listed("c:\\tmp\\ansi\\x.y\\*");
  // Makes sure that the file really was listed; without this, two equally wrong outputs would
  // satisfy the comparison that follows.
  EXPECT_NE(backslashes.find("A        TXT"), std::string::npos) << backslashes;
  EXPECT_EQ(listed("c:/tmp/ansi/x.y/*"), backslashes);

  // Nothing that matches: the heading and the word; a pattern anywhere but in
  // the last component, or after a file, names no directory.
  const std::string heading = kHeading + "\r\n\r\n Verzeichnis von C:\\TMP\r\n\r\n";
  // Only the first case has a heading: its directory exists and merely holds no match. The others
  // fail before any heading is written. The messages are expected on standard output, with status
  // 1.
  for (const auto& [path, out] : std::vector<std::pair<std::string, std::string>>{
           {"c:\\tmp\\*.doc", heading + "Datei nicht gefunden\r\n"},
           {"c:\\t*\\readme.txt",
            "Unzul\x84"
            "ssiger Dateiname\r\n"},
           {"c:\\tmp\\readme.txt\\*.*", "Pfad nicht gefunden\r\n"},
           {"c:\\nix\\*.txt", "Datei nicht gefunden\r\n"},
       }) {
    const RunResult result = Run({"/C dir " + path});
    EXPECT_EQ(result.status, 1) << path;
    EXPECT_EQ(result.out, out) << path;
  }
}

// A listing longer than the pieces it is written in comes out whole: every
// entry once and in order, and the totals of all of them.
TEST_F(InterpreterRun, ALongListingComesOutWhole) {
  // An entry line has 42 characters and its CR LF, so 3000 of them make 132,000 bytes.
  constexpr int kFiles = 3000;  // about 130 KB of listing
  const auto line = [](const std::string& name, const std::string& extension,
                       const std::string& size) {
    char text[64];
    std::snprintf(text, sizeof text, "%-8s %-3s %13s 01.06.23  08:09", name.c_str(),
                  extension.c_str(), size.c_str());
    return std::string(text);
  };
  std::vector<std::string> lines{kHeading,
                                 "",
                                 " Verzeichnis von C:\\TMP",
                                 "",
                                 ".            <DIR>         01.06.23  08:09",
                                 "..           <DIR>         01.06.23  08:09",
                                 "ANSI         <DIR>         01.06.23  08:09"};
  const timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
  // The host names are lower case (f0000.txt) and the listing must show them in upper case (F0000
  // TXT). The expected lines are added in name order, which puts F0000 to F2999 after ANSI and
  // before LONGFI~1.
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d", i);
    const std::string path = drive_.Path("TMP/f" + std::string(name + 1) + ".txt");
    testing::WriteHostFile(path, "x");
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    lines.push_back(line(name, "TXT", "1"));
  }
  // Creating the files changed the modification time of TMP, which the "." line shows, so the
  // stamp from SetUp has to be set again.
  utimensat(AT_FDCWD, drive_.Path("TMP").c_str(), times, 0);
  lines.push_back(line("LONGFI~1", "TXT", "5"));
  lines.push_back(line("README", "TXT", "1.234"));
  // 3002 is the 3000 new files and the two from SetUp; 4.239 is 3000 * 1 + 1234 + 5 bytes. Only
  // the byte total is grouped with dots.
  lines.push_back(" 3002 Datei(en)                4.239 Byte");
  const RunResult result = Run({"/C dir c:\\tmp"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  ExpectListing(result.out, lines, "    3 Verzeichnis(se) ", "3000 files more");
}

TEST_F(InterpreterRun, DirIntoFileCreatesOrEmptiesTheTargetAndListsIt) {
  struct Case {
    std::optional<std::string> existingHostName;  // a target already there under this host name
    std::vector<std::string> arguments;
  };
  // A new target gets its host name in upper case. An existing one must be found whatever the case
  // of its host name, and be reused under that name.
  const std::vector<Case> cases{
      {std::nullopt, {"/C dir c:\\tmp > c:\\tmp\\dirlist.tmp"}},
      {"dirlist.tmp", {"/C", "dir", "c:\\tmp>c:\\tmp\\dirlist.tmp"}},
  };
  for (const Case& c : cases) {
    const std::string context = ::testing::PrintToString(c.arguments);
    const std::string hostName = c.existingHostName.value_or("DIRLIST.TMP");
    if (c.existingHostName)
      testing::WriteHostFile(drive_.Path("TMP/" + hostName), std::string(5000, 'x'));
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 0) << context;
    EXPECT_EQ(result.out, "") << context;
    EXPECT_EQ(result.err, "") << context;
    const std::optional<std::string> listing = ReadHostFile(drive_.Path("TMP/" + hostName));
    ASSERT_TRUE(listing) << context;
    const std::vector<std::string> lines = CrLfLines(*listing);
    ASSERT_GE(lines.size(), 6u) << context;
    EXPECT_EQ(lines[2], " Verzeichnis von C:\\TMP") << context;
    // The target was listed while still empty, as the old interpreter did.
    EXPECT_EQ(lines[7].substr(0, 26), "DIRLIST  TMP             0") << context;
    // Names are listed in upper case and the German texts contain no "x", so a lower-case one
    // could only be left from the 5000 bytes of old content.
    EXPECT_EQ(std::count(listing->begin(), listing->end(), 'x'), 0) << context;
    std::filesystem::remove(drive_.Path("TMP/" + hostName));
  }
  // The loop removed the target under its expected host name. A DIRLIST.TMP still here would mean
  // that the second case had created another file beside dirlist.tmp.
  EXPECT_FALSE(std::filesystem::exists(drive_.Path("TMP/DIRLIST.TMP")));
}

TEST_F(InterpreterRun, CommandsAndFailuresGiveStatusMessagesAndEffects) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
    std::string madeHostPath;  // must exist afterwards, when given
  };
  const std::string unknown = "Befehl oder Dateiname nicht gefunden\r\n";
  // A failing command reports on standard output, but on standard error once its output is
  // redirected, so that the message does not end up in the target. The target is created even when
  // the command is unknown, as OUT.TXT shows. A target that cannot be opened is reported on
  // standard error too. An empty command line succeeds silently.
  const std::vector<Case> cases{
      {{"/C MD c:\\tmp\\NEU"}, 0, "", "", "TMP/NEU"},
      {{"/C", "mkdir", "C:\\tmp\\ansi\\Sub"}, 0, "", "", "TMP/ANSI/SUB"},
      {{"/C md c:\\tmp\\ansi"}, 1, "Verzeichnis existiert bereits\r\n", "", ""},
      {{"/C MD c:\\tmp\\readme.txt"}, 1, "Verzeichnis kann nicht erstellt werden\r\n", "", ""},
      {{"/C MD c:\\nix\\neu"}, 1, "Pfad nicht gefunden\r\n", "", ""},
      {{"/C MD"}, 1, "Erforderlicher Parameter fehlt\r\n", "", ""},
      {{"/C MD c:\\tmp\\a*b"},
       1,
       "Unzul\x84"
       "ssiger Dateiname\r\n",
       "",
       ""},
      {{"/C dir c:\\nix"}, 1, "Datei nicht gefunden\r\n", "", ""},
      {{"/C dir c:\\nix\\x"}, 1, "Pfad nicht gefunden\r\n", "", ""},
      {{"/C dir a b"}, 1, "Zu viele Parameter\r\n", "", ""},
      {{"/C dir /w"},
       1,
       "Ung\x81"
       "ltiger Schalter - /w\r\n",
       "",
       ""},
      {{"/C dir >> x"}, 1, "Syntaxfehler\r\n", "", ""},
      {{"/C format c:"}, 1, unknown, "", ""},
      {{"/C format c: > c:\\tmp\\out.txt"}, 1, "", unknown, "TMP/OUT.TXT"},
      {{"/C dir > c:\\nix\\out.txt"}, 1, "", "Pfad nicht gefunden\r\n", ""},
      {{"/C dir > c:\\tmp\\ansi"}, 1, "", "Zugriff verweigert\r\n", ""},
      {{"/C"}, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    const std::string context = ::testing::PrintToString(c.arguments);
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << context;
    EXPECT_EQ(result.out, c.out) << context;
    EXPECT_EQ(result.err, c.err) << context;
    if (!c.madeHostPath.empty()) {
      EXPECT_TRUE(std::filesystem::exists(drive_.Path(c.madeHostPath))) << context;
    }
  }
  // The host's file system would accept a name with `*` in it, so the refusal has to come from the
  // interpreter and must leave nothing behind.
  EXPECT_FALSE(std::filesystem::exists(drive_.Path("TMP/A*B")));
}

TEST_F(InterpreterRun, WithoutSlashCShowsUsageAndFails) {
  // Covers both ways of lacking /C: no arguments at all, and a command that would be valid after
  // it.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"dir", "c:\\tmp"}}) {
    const RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("Aufruf: kalmiron-command /C ", 0), 0u) << result.err;
  }
}

// A listing that does not reach its file whole is no failure of the command
// but of its output: the status is the run-time error number 61.
TEST_F(InterpreterRun, AListingCutByASizeLimitEndsWithTheDiskFullNumber) {
  for (int n = 0; n < 300; ++n) {
    // 300 entry lines of 44 bytes come to 13,200 bytes, well over the limit of 4096 set below, so
    // the listing cannot fit.
    testing::WriteHostFile(drive_.Path("TMP/F" + std::to_string(1000 + n) + ".TXT"), "");
  }
  // prlimit lowers the largest file size for the interpreter it starts, which produces the write
  // failure without filling a disk. The zone is not set, because no times are compared here.
  const RunResult result = RunBinary(
      "/usr/bin/prlimit", {"--fsize=4096", "--", kInterpreter, "/C dir c:\\tmp > c:\\tmp\\l.tmp"},
      {{"KALMIRON_DRIVE_C", drive_.Root()}, {"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(result.status, 61);
  // Standard error is in the locale's character set.
  EXPECT_EQ(result.err, "Datentr\xC3\xA4ger voll\r\n");
  // The part that fitted stays in the file, filled exactly to the limit. A missing file counts as
  // empty and fails the check as well.
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/L.TMP")).value_or("").size(), 4096u);
}

}  // namespace
}  // namespace kal::command
