/*
 * Checks how ReadCommandLine sorts argument lists into requests and how UsageErrorLine words a
 * refusal. The first two tests run tables of argument lists through the reader and compare the
 * fields of the request that comes back; the last compares one whole line of text. No test here
 * writes to a stream or needs a drive, since the functions called only return values.
 */
#include "runtime/command_line.h"

#include <gtest/gtest.h>

namespace kal {
namespace {

// Covers the reading without --windows-1252. Several rows come in pairs that differ in one point:
// "--help" after "x" is refused, but after "a" and "--" it is a file; "-" alone is refused, but
// after "--convert" it is accepted.
TEST(CommandLineTest, AnswersAloneFilesAfterTheOptionsAndNoOtherOption) {
  using Files = std::vector<std::string>;
  struct Case {
    std::vector<std::string> arguments;
    CommandLineRequest::Kind kind;
    // Empty for an accepted line, but also when the refused argument is itself the empty word, so
    // only `kind` tells those two apart.
    std::string unexpected;
    Files files;
  };
  const std::vector<Case> cases = {
      {{}, CommandLineRequest::kRun, "", {}},
      {{"--help"}, CommandLineRequest::kHelp, "", {}},
      {{"-h"}, CommandLineRequest::kHelp, "", {}},
      {{"--version"}, CommandLineRequest::kVersion, "", {}},
      {{"--HELP"}, CommandLineRequest::kUsageError, "--HELP", {}},
      {{"-help"}, CommandLineRequest::kUsageError, "-help", {}},
      {{"-V"}, CommandLineRequest::kUsageError, "-V", {}},
      {{"-"}, CommandLineRequest::kUsageError, "-", {}},
      {{"--"}, CommandLineRequest::kUsageError, "--", {}},
      {{"--help", "--version"}, CommandLineRequest::kUsageError, "--version", {}},
      {{"--version", "x"}, CommandLineRequest::kUsageError, "x", {}},
      // Files on the command line, to be converted beside themselves.
      {{""}, CommandLineRequest::kUsageError, "", {}},
      {{"a", "--", ""}, CommandLineRequest::kUsageError, "", {}},
      {{"C:\\TMP"}, CommandLineRequest::kFiles, "", {"C:\\TMP"}},
      {{"a.txt", "b c.txt"}, CommandLineRequest::kFiles, "", {"a.txt", "b c.txt"}},
      {{"x", "--help"}, CommandLineRequest::kUsageError, "--help", {}},
      {{"x", "--convert"}, CommandLineRequest::kUsageError, "--convert", {}},
      {{"--", "-x", "--", "-"}, CommandLineRequest::kFiles, "", {"-x", "--", "-"}},
      {{"a", "--", "--help"}, CommandLineRequest::kFiles, "", {"a", "--help"}},
      // The filter.
      {{"--convert"}, CommandLineRequest::kConvert, "", {}},
      {{"--convert", "-"}, CommandLineRequest::kConvert, "", {"-"}},
      {{"--convert", "export.txt", ""}, CommandLineRequest::kConvert, "", {"export.txt", ""}},
      {{"--convert", "-o", "out", "in"}, CommandLineRequest::kUsageError, "-o", {}},
      {{"--convert", "a", "--help"}, CommandLineRequest::kUsageError, "--help", {}},
      {{"--convert", "--"}, CommandLineRequest::kConvert, "", {}},
      {{"--convert", "--", "-o", "-", "--", "--convert"},
       CommandLineRequest::kConvert,
       "",
       {"-o", "-", "--", "--convert"}},
  };
  for (const Case& c : cases) {
    const CommandLineRequest request = ReadCommandLine(c.arguments);
    // EXPECT lets the remaining rows run after a mismatch, and the printed arguments tell which
    // row failed.
    EXPECT_EQ(request.kind, c.kind) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(request.unexpected, c.unexpected) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(request.files, c.files) << ::testing::PrintToString(c.arguments);
  }
}

// The option counts only as the first word and only in this spelling: behind "--version" it is an
// unexpected argument, and "--WINDOWS-1252" is refused like any unknown option. Both leave the
// flag false.
TEST(CommandLineTest, Windows1252FirstChoosesTheCodePageForWhatFollows) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLineRequest::Kind kind;
    bool windows1252;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{}, CommandLineRequest::kRun, false, {}},
      {{"--windows-1252"}, CommandLineRequest::kRun, true, {}},
      {{"--windows-1252", "--convert"}, CommandLineRequest::kConvert, true, {}},
      {{"--windows-1252", "--convert", "a.txt", "-"},
       CommandLineRequest::kConvert,
       true,
       {"a.txt", "-"}},
      {{"--convert", "a.txt"}, CommandLineRequest::kConvert, false, {"a.txt"}},
      {{"--WINDOWS-1252"}, CommandLineRequest::kUsageError, false, {}},
      {{"--version", "--windows-1252"}, CommandLineRequest::kUsageError, false, {}},
  };
  for (const Case& c : cases) {
    const CommandLineRequest request = ReadCommandLine(c.arguments);
    EXPECT_EQ(request.kind, c.kind) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(request.windows1252, c.windows1252) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(request.files, c.files) << ::testing::PrintToString(c.arguments);
  }
}

// Only the control byte itself is replaced, by a backslash, x and two capital hex digits: of the
// sequence ESC [2J the "[2J" stays as typed. The expected text spells out the usage in full, so a
// change to kUsage has to be made here too.
TEST(CommandLineTest, AUsageErrorIsOneLineWhateverTheArgumentHolds) {
  // Control bytes are shown the same in every locale (a character beyond
  // ASCII is shown as itself only where the locale has it).
  EXPECT_EQ(UsageErrorLine("a\nb\r\x1b[2J\x7F"),
            "kalmiron: unexpected argument 'a\\x0Ab\\x0D\\x1B[2J\\x7F'; usage: "
            "kalmiron [--help | --version | [--windows-1252] [--convert [--] [FILE...] | [--] "
            "FILE...]]\n");
}

}  // namespace
}  // namespace kal
