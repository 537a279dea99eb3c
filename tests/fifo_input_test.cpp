// An input that is a named pipe is read as a reader reads one: the real
// kalmiron, in a pass and as the filter, waits for a writer that has not
// opened the pipe yet instead of taking it for an empty file, and a stop
// signal ends that wait.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::ReadHostFile;
using testing::RunResult;
using testing::StartedBinary;
using testing::TempDrive;
using testing::Utf16;

const std::string kText = "Gr\xFC\xDF aus der Leitung\r\nzweite Zeile";

// True when process `pid` has the file at `path` open.
bool HasOpen(pid_t pid, const std::string& path) {
  std::error_code error;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const fs::directory_entry& fd : fs::directory_iterator(fds, error)) {
    if (fs::read_symlink(fd.path(), error) == path) return true;
  }
  return false;
}

// The program started on a pipe with no writer, in a pass or as the filter.
struct Way {
  const char* what;
  bool filter;
};
const std::vector<Way> kWays = {{"a pass", false}, {"the filter", true}};

class FifoInput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkfifo(pipe_.c_str(), 0644), 0); }

  std::unique_ptr<StartedBinary> Start(const Way& way) const {
    return std::make_unique<StartedBinary>(
        testing::kProgram,
        way.filter ? std::vector<std::string>{"--convert", pipe_} : std::vector<std::string>{},
        std::map<std::string, std::string>{{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}},
        "\x1b");
  }

  // Waits until `program` has the pipe open and sleeps: it waits for the
  // writer, which has not come. False when it ended instead.
  bool WaitsForTheWriter(const StartedBinary& program) const {
    return testing::WaitUntil([&] {
      return HasOpen(program.Pid(), pipe_) && testing::ProcessState(program.Pid()) == 'S';
    });
  }

  TempDrive drive_;
  const std::string pipe_ = drive_.Path("TMP/A.TXT");
};

TEST_F(FifoInput, AWriterThatOpensLateIsWaitedFor) {
  std::signal(SIGPIPE, SIG_IGN);  // a program that left the pipe fails the write, not the test
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    fs::remove_all(drive_.Path("TMP/ANSI"));
    const std::unique_ptr<StartedBinary> program = Start(way);
    ASSERT_TRUE(WaitsForTheWriter(*program));

    const int writer = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0) << "the program does not read the pipe";
    const std::string bytes = Utf16(kText);
    EXPECT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(writer);

    const RunResult result = program->Wait();
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string converted = "Gr\xFC\xDF aus der Leitung\r\nzweite Zeile\r\n";
    if (way.filter) {
      EXPECT_EQ(result.out, converted);
    } else {
      EXPECT_NE(result.out.find("Fertig! 1 Datei(en)"), std::string::npos) << result.out;
      EXPECT_EQ(ReadHostFile(drive_.Path("TMP/ANSI/A.TXT")), converted);
    }
  }
}

TEST_F(FifoInput, AStopSignalEndsTheWaitForTheWriter) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    const std::unique_ptr<StartedBinary> program = Start(way);
    ASSERT_TRUE(WaitsForTheWriter(*program));
    ASSERT_EQ(kill(program->Pid(), SIGTERM), 0);
    const RunResult result = program->Wait();
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_EQ(result.err, "") << "a stop has no error line";
  }
}

}  // namespace
}  // namespace kal
