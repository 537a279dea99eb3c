// The real kalmiron's command line: --help and --version answer on standard
// output, any other option is a usage error, and none of them touches a
// drive, neither one named by KALMIRON_DRIVE_C nor the default one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::RunBinary;
using testing::RunResult;
using testing::TempDirectory;
using testing::TempDrive;
using testing::TreeSnapshot;

using testing::kProgram;

// Everything a usage error prints after the quoted argument. AnyOtherOptionIsAUsageErrorOnOneLine
// compares the whole of standard error with it, so a change to the program's usage text has to be
// made here too.
const std::string kUsageError =
    "; usage: kalmiron [--help | --version | [--windows-1252] [--convert [--] [FILE...] | [--] "
    "FILE...]]\n";

// Takes a snapshot of both places where a drive could be before each test and compares them
// afterwards, so each test that uses this fixture also checks that its runs left the files alone.
class ProgramCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteHostFile(drive_.Path("TMP/BRIEF.TXT"), testing::Utf16("Brief"));
    // Taken after BRIEF.TXT is written, so that the file belongs to the state that must not
    // change.
    driveBefore_ = TreeSnapshot(drive_.Root());
    homeBefore_ = TreeSnapshot(home_.Root());
  }
  void TearDown() override {
    // Both trees are compared whichever drive the test named: a run with KALMIRON_DRIVE_C set must
    // not make the default drive in the home either.
    EXPECT_EQ(TreeSnapshot(drive_.Root()), driveBefore_);
    EXPECT_EQ(TreeSnapshot(home_.Root()), homeBefore_);
  }

  // Runs kalmiron with `arguments`, keys that would end a pass at once, and
  // drive C: named, or else the default in the empty home.
  RunResult Run(const std::vector<std::string>& arguments, bool named,
                const std::string& dataHome = "") const {
    // An unnamed drive is passed as an empty KALMIRON_DRIVE_C, which the help test expects to
    // count as no name at all.
    return RunBinary(kProgram, arguments,
                     {{"KALMIRON_DRIVE_C", named ? drive_.Root() : ""},
                      {"HOME", home_.Root()},
                      {"XDG_DATA_HOME", dataHome},
                      {"COMSPEC", ""}},
                     "\x1b");
  }

  TempDrive drive_;
  TempDirectory home_;
  std::string driveBefore_, homeBefore_;
};

TEST_F(ProgramCommandLine, HelpTellsWhereDriveCIsAndTheKeysAndExitStatuses) {
  // The root expected when both KALMIRON_DRIVE_C and XDG_DATA_HOME are empty; the last case below
  // sets XDG_DATA_HOME, which then takes the place of .local/share.
  const std::string defaultRoot = home_.Root() + "/.local/share/kalmiron/drive_c";
  struct Case {
    std::vector<std::string> arguments;
    bool named;
    std::string dataHome, root;
  };
  const std::vector<Case> cases = {
      {{"--help"}, true, "", drive_.Root()},
      {{"-h"}, true, "", drive_.Root()},
      {{"--help"}, false, "", defaultRoot},
      {{"-h"}, false, home_.Path("data"), home_.Path("data/kalmiron/drive_c")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.root);
    const RunResult result = Run(c.arguments, c.named, c.dataHome);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(
        result.out.starts_with("Usage: kalmiron [--help | --version | [--windows-1252] [--convert "
                               "[--] [FILE...] | [--] FILE...]]\n"))
        << result.out;
    // The line ends on both sides pin the root to a line of its own, so a longer path that only
    // begins with it does not match.
    EXPECT_NE(result.out.find("\n  " + c.root + "\n"), std::string::npos) << result.out;
    for (const char* part :
         {"C:\\TMP\\*.TXT", "KALMIRON_DRIVE_C", "Enter", "any other key",
          "Exit status:", "  2        usage error", "  3        with --convert", "With FILEs alone",
          "After --, every word is a FILE", "kalmiron --convert export.txt > export-ansi.txt"}) {
      EXPECT_NE(result.out.find(part), std::string::npos) << part;
    }
  }
}

TEST_F(ProgramCommandLine, VersionIsTheNameAndTheBuildsVersion) {
  const RunResult result = Run({"--version"}, false);
  EXPECT_EQ(result.status, 0);
  // KALMIRON_VERSION is joined to its neighbours at compile time, so the build must define it as a
  // string literal.
  EXPECT_TRUE(result.out.starts_with("kalmiron " KALMIRON_VERSION "\n")) << result.out;
  EXPECT_NE(result.out.find("MIT licence"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
}

// The licence is one text: LICENSE, the package's machine-readable copyright
// file (whose licence paragraph folds it, an empty line as " ."), and the
// README and --version, which name it.
TEST(Licence, EveryPlaceNamesTheSameMitLicence) {
  // An unreadable file becomes an empty text, which the next assertion reports.
  const std::string licence = testing::ReadHostFile(KALMIRON_SOURCE_DIR "/LICENSE").value_or("");
  ASSERT_TRUE(licence.starts_with("MIT License\n\nCopyright (c) 2026 The KALMIRON authors\n"))
      << licence;
  const std::string permission = licence.substr(licence.find("Permission is hereby granted"));
  ASSERT_NE(permission.find("WITHOUT WARRANTY OF ANY KIND"), std::string::npos);

  const std::string copyright =
      testing::ReadHostFile(KALMIRON_SOURCE_DIR "/doc/copyright").value_or("");
  EXPECT_NE(copyright.find("\nCopyright: 2026 The KALMIRON authors\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  const std::string::size_type paragraph = copyright.find("\n\nLicense: Expat\n");
  ASSERT_NE(paragraph, std::string::npos) << copyright;
  std::string unfolded;
  // Skips the two line ends to stand on "License: Expat", then goes to the line after it, the
  // first folded one.
  std::string::size_type at = copyright.find('\n', paragraph + 2) + 1;
  while (at < copyright.size() && copyright[at] == ' ') {
    const std::string::size_type end = copyright.find('\n', at);
    const std::string line = copyright.substr(at + 1, end - at - 1);
    // Only the one folding space is taken off: " ." gives an empty line, and " Permission" gives
    // "Permission".
    unfolded += (line == "." ? "" : line) + "\n";
    at = end + 1;
  }
  EXPECT_EQ(unfolded, permission);

  const std::string readme = testing::ReadHostFile(KALMIRON_SOURCE_DIR "/README.md").value_or("");
  EXPECT_NE(readme.find("MIT licence"), std::string::npos);
  EXPECT_NE(readme.find("[LICENSE](LICENSE)"), std::string::npos);
}

TEST_F(ProgramCommandLine, AnyOtherOptionIsAUsageErrorOnOneLine) {
  // Each case pairs the arguments with the one the message must name. That is not always the
  // first: after --help it is the extra "x". A line feed is shown as \x0A, which keeps the message
  // on one line.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{""}, ""},
      {{"--HELP"}, "--HELP"},
      {{"-v"}, "-v"},
      {{"-"}, "-"},
      {{"--"}, "--"},
      {{"--help", "x"}, "x"},
      {{"--version", "--help"}, "--help"},
      {{"-two\nlines"}, "-two\\x0Alines"},
      {{"x", "--help"}, "--help"},
      {{"--convert", "-o", "out", "in"}, "-o"},
  };
  for (const auto& [arguments, shown] : cases) {
    for (const bool named : {true, false}) {
      const RunResult result = Run(arguments, named);
      EXPECT_EQ(result.status, 2) << shown;
      EXPECT_EQ(result.out, "") << shown;
      EXPECT_EQ(result.err, "kalmiron: unexpected argument '" + shown + "'" + kUsageError);
    }
  }
}

TEST_F(ProgramCommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
  // Each write to /dev/full fails for lack of space. The shell is there only for the redirection,
  // and its exit status is that of kalmiron, its last command.
  const RunResult result =
      RunBinary("/bin/sh", {"-c", testing::ShellQuoted(kProgram) + " --version > /dev/full"},
                {{"KALMIRON_DRIVE_C", drive_.Root()}, {"HOME", home_.Root()}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalmiron: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace kal
