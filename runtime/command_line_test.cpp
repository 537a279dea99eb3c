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

TEST(CommandLineTest, AUsageErrorIsOneLineWhateverTheArgumentHolds) {
  EXPECT_EQ(UsageErrorLine("a\nb\r\x1b[2J\x7F"),
            "kalmiron: unexpected argument 'a\\x0Ab\\x0D\\x1B[2J\\x7F'; usage: kalmiron [--help | "
            "--version | --convert [FILE...]]\n");
}

}  // namespace
}  // namespace kal
