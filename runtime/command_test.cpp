#include "runtime/command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/drive/drive.h"
#include "runtime/runtime_error.h"
#include "tests/raised_error.h"
#include "tests/test_support.h"

namespace kal {
namespace {

using testing::EnvironmentEntry;
using testing::RaisedError;
using testing::ReadHostFile;
using testing::WriteHostFile;

// An interpreter that notes its argument count, its argument, its working
// directory and an environment entry in ARGS.OUT of its working directory.
const std::string kNotingScript =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$#\" \"$1\"; pwd -P; printf '%s\\n' \"$KALMIRON_MARK\"; } > ARGS.OUT\n";

// Off the console, as tests run: the child shares the test's streams.
class RunCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetDriveRoot(drive_.Root());
    WriteHostFile(drive_.Path("SHOW.SH"), kNotingScript, 0755);
  }

  std::optional<std::string> Noted() const { return ReadHostFile(drive_.Path("ARGS.OUT")); }
  std::string NotedFor(const std::string& argument) const {
    return "1\n" + argument + "\n" + drive_.Root() + "\nmarked\n";
  }

  testing::TempDrive drive_;
  // The bundled interpreter finds the drive as the program's children do.
  EnvironmentEntry driveC_{"KALMIRON_DRIVE_C", drive_.Root()};
  EnvironmentEntry comspec_{"COMSPEC", "C:\\SHOW.SH"};
  EnvironmentEntry lowerComspec_{"comspec", std::nullopt};
  EnvironmentEntry mark_{"KALMIRON_MARK", "marked"};
};

TEST_F(RunCommandTest, InterpreterGetsOneArgumentTheEnvironmentAndTheDriveRoot) {
  for (const std::string path : {"C:\\SHOW.SH", "c:\\show.sh", "\\Show.Sh"}) {
    EnvironmentEntry comspec("COMSPEC", path);
    std::filesystem::remove(drive_.Path("ARGS.OUT"));
    RunCommand(ByteString("dir c:\\tmp > c:\\tmp\\dirlist.tmp"));
    EXPECT_EQ(Noted(), NotedFor("/C dir c:\\tmp > c:\\tmp\\dirlist.tmp")) << path;
  }
}

TEST_F(RunCommandTest, CommandOf124BytesRunsAnd125RaisesFiveBeforeAnyStart) {
  const std::string longest = "MD " + std::string(121, 'A');
  ASSERT_EQ(longest.size(), 124u);
  RunCommand(ByteString(longest));
  EXPECT_EQ(Noted(), NotedFor("/C " + longest));

  std::filesystem::remove(drive_.Path("ARGS.OUT"));
  EXPECT_EQ(RaisedError([&] { RunCommand(ByteString(longest + "A")); }), kIllegalFunctionCall);
  EXPECT_FALSE(Noted());
}

TEST_F(RunCommandTest, InterpreterThatCannotBeStartedRaisesFive) {
  WriteHostFile(drive_.Path("PLAIN.SH"), kNotingScript, 0644);
  WriteHostFile(drive_.Path("JUNK.BIN"), "neither a program nor a script\n", 0755);
  for (const std::string path : {"C:\\NOPE.EXE", "C:\\NIX\\SHOW.SH", "C:\\TMP", "C:\\PLAIN.SH",
                                 "C:\\JUNK.BIN", "C:\\BAD*.SH", "D:\\SHOW.SH", ""}) {
    EnvironmentEntry comspec("COMSPEC", path);
    EXPECT_EQ(RaisedError([] { RunCommand(ByteString("dir")); }), kIllegalFunctionCall) << path;
    EXPECT_FALSE(Noted()) << path;
  }
}

// Without an upper-case COMSPEC entry \COMMAND.COM runs: a file of that name in
// the drive root, else the bundled interpreter in its place.
TEST_F(RunCommandTest, DefaultInterpreterIsCommandComOrTheBundledOne) {
  EnvironmentEntry noComspec("COMSPEC", std::nullopt);
  EnvironmentEntry lowerComspec("comspec", "C:\\SHOW.SH");

  RunCommand(ByteString("MD C:\\MADE"));
  EXPECT_TRUE(std::filesystem::is_directory(drive_.Path("MADE")));
  EXPECT_FALSE(Noted());
  // A failure inside the interpreter is none of RunCommand's.
  EXPECT_EQ(RaisedError([] { RunCommand(ByteString("MD C:\\MADE > C:\\MD.OUT")); }), 0);
  EXPECT_EQ(RaisedError([] { RunCommand(ByteString("NOSUCH")); }), 0);

  WriteHostFile(drive_.Path("COMMAND.COM"), kNotingScript, 0755);
  RunCommand(ByteString("MD C:\\OTHER"));
  EXPECT_EQ(Noted(), NotedFor("/C MD C:\\OTHER"));
  EXPECT_FALSE(std::filesystem::exists(drive_.Path("OTHER")));
}

// The screen's side is told before the child starts and after it ends, also
// when it cannot be started; off the console the child's output is its own.
TEST_F(RunCommandTest, TheScreenSideIsToldBeforeAndAfterTheChild) {
  static std::string told;
  const CommandScreen saved = TheCommandScreen();
  TheCommandScreen() = {
      .prepare = [] { told += "prepare "; },
      .show = [](std::string_view output) { told += "show:" + std::string(output) + " "; },
      .draw = [] { told += "draw "; },
      .finish = [] { told += "finish "; },
  };
  told.clear();
  RunCommand(ByteString("dir"));
  EXPECT_EQ(told, "prepare finish ");
  WriteHostFile(drive_.Path("JUNK.BIN"), "neither a program nor a script\n", 0755);
  for (const auto& [path, expected] : std::vector<std::pair<std::string, std::string>>{
           {"C:\\JUNK.BIN", "prepare finish "},  // a start that fails
           {"C:\\NOPE.EXE", ""},                 // no interpreter at the path: no start at all
       }) {
    told.clear();
    EnvironmentEntry comspec("COMSPEC", path);
    EXPECT_EQ(RaisedError([] { RunCommand(ByteString("dir")); }), kIllegalFunctionCall) << path;
    EXPECT_EQ(told, expected) << path;
  }
  TheCommandScreen() = saved;
}

}  // namespace
}  // namespace kal
