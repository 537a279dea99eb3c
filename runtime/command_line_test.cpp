#include "runtime/command_line.h"

#include <gtest/gtest.h>

namespace kal {
namespace {

TEST(CommandLineTest, OnlyNoArgumentOrOneAnswerIsUnderstood) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLineRequest::Kind kind;
    std::string unexpected;
  };
  const std::vector<Case> cases = {
      {{}, CommandLineRequest::kRun, ""},
      {{"--help"}, CommandLineRequest::kHelp, ""},
      {{"-h"}, CommandLineRequest::kHelp, ""},
      {{"--version"}, CommandLineRequest::kVersion, ""},
      {{""}, CommandLineRequest::kUsageError, ""},
      {{"--HELP"}, CommandLineRequest::kUsageError, "--HELP"},
      {{"-help"}, CommandLineRequest::kUsageError, "-help"},
      {{"-V"}, CommandLineRequest::kUsageError, "-V"},
      {{"--"}, CommandLineRequest::kUsageError, "--"},
      {{"C:\\TMP"}, CommandLineRequest::kUsageError, "C:\\TMP"},
      {{"--help", "--version"}, CommandLineRequest::kUsageError, "--version"},
      {{"--version", "x"}, CommandLineRequest::kUsageError, "x"},
      {{"x", "--help"}, CommandLineRequest::kUsageError, "x"},
  };
  for (const Case& c : cases) {
    const CommandLineRequest request = ReadCommandLine(c.arguments);
    EXPECT_EQ(request.kind, c.kind) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(request.unexpected, c.unexpected) << ::testing::PrintToString(c.arguments);
  }
}

TEST(CommandLineTest, EverythingAfterConvertIsAFileInItsOrder) {
  const std::vector<std::vector<std::string>> fileLists = {
      {}, {"-"}, {"export.txt"}, {"a b.txt", "--help", "-", "--convert", ""}};
  for (const std::vector<std::string>& files : fileLists) {
    std::vector<std::string> arguments{"--convert"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const CommandLineRequest request = ReadCommandLine(arguments);
    EXPECT_EQ(request.kind, CommandLineRequest::kConvert) << ::testing::PrintToString(arguments);
    EXPECT_EQ(request.files, files);
  }
  EXPECT_EQ(ReadCommandLine({"x", "--convert"}).kind, CommandLineRequest::kUsageError);
}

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

TEST(CommandLineTest, AUsageErrorIsOneLineWhateverTheArgumentHolds) {
  EXPECT_EQ(UsageErrorLine("a\nb\r\x1b[2J\x7F\xC3\xA4"),
            "kalmiron: unexpected argument 'a?b??[2J?\xC3\xA4'; usage: kalmiron [--help | "
            "--version | [--windows-1252] [--convert [FILE...]]]\n");
}

}  // namespace
}  // namespace kal
