// Stop signals in the middle of converting a large file. The input is a named
// pipe that the test feeds, so the program is in the middle of the file for
// certain when the signal comes, however fast or slow it runs: either still
// busy with bytes the test has offered, or waiting for more. The program must
// end with 128 + the signal and leave whole converted lines, nothing that it
// had buffered lost, with its standard output redirected and on a terminal.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/held_fifo.h"
#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::HeldFifo;
using testing::ReadHostFile;
using testing::StartedBinary;
using testing::TempDrive;
using testing::TmuxPane;

using testing::kProgram;

/// The lines of the input: German text of different lengths, each line
/// unlike every other.
std::vector<std::string> InputLines() {
  std::vector<std::string> lines;
  for (int n = 1; n <= 40000; ++n) {
    lines.push_back("Zeile " + std::to_string(n) +
                    ": Gr\xFC\xDF"
                    "e aus K\xF6ln, \xC4pfel und \xD6l f\xFCr J\xF6rg " +
                    std::string(static_cast<std::size_t>(n % 23), '\xE4'));
  }
  return lines;
}

/// The input file: the lines as UTF-16 with CR LF ends, and the start of one
/// more line, which cannot be complete before the end of the file.
std::string InputBytes(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return testing::Utf16(text + "unvollst\xE4ndige Zeile");
}

/// Checks that `output` is the conversion of the first lines of `lines`, at
/// least one, every line complete; gives how many lines it holds.
std::size_t ExpectWholeLinesFromTheStart(const std::string& output,
                                         const std::vector<std::string>& lines) {
  std::size_t at = 0;
  std::size_t count = 0;
  while (count < lines.size() &&
         output.compare(at, lines[count].size() + 2, lines[count] + "\r\n") == 0) {
    at += lines[count++].size() + 2;
  }
  EXPECT_GT(count, 0u);
  EXPECT_EQ(at, output.size()) << "after " << count << " whole lines: "
                               << ::testing::PrintToString(output.substr(at, 80));
  return count;
}

/// The size of the host file at `path`, 0 while it does not exist.
uintmax_t SizeOf(const std::string& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

class StopWhileConverting : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = std::make_unique<HeldFifo>(Tmp("BIG.TXT"));
    ASSERT_TRUE(input_->Ready());
  }

  std::string Tmp(const std::string& relative) const { return drive_.Path("TMP/" + relative); }
  std::string Output() const { return Tmp("ANSI/BIG.TXT"); }

  // After the stop: the listing file is gone, the name list file stays.
  void ExpectScratchFilesAsAfterTheScan() const {
    EXPECT_FALSE(fs::exists(fs::symlink_status(Tmp("DIRLIST.TMP"))));
    EXPECT_EQ(ReadHostFile(Tmp("DIRTXT.TMP")), "BIG.TXT\r\n");
  }

  TempDrive drive_;
  std::unique_ptr<HeldFifo> input_;
  const std::vector<std::string> lines_ = InputLines();
  const std::string bytes_ = InputBytes(lines_);
};

TEST_F(StopWhileConverting, WithRedirectedOutputWholeLinesAreLeftAndNothingBufferedIsLost) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    for (const bool waiting : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(signal)) +
                   (waiting ? ", waiting for input" : ", busy converting"));
      fs::remove_all(Tmp("ANSI"));
      fs::remove(Tmp("DIRTXT.TMP"));
      StartedBinary program(kProgram, {}, {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}},
                            "\x1b");
      uintmax_t sizeAtSignal = 0;
      if (waiting) {
        // Everything offered and taken, and the program waits in its read
        // for the rest of the last line: it has converted every whole line.
        ASSERT_TRUE(input_->Feed(bytes_));
        ASSERT_TRUE(TmuxPane::WaitUntil(
            [&] { return input_->Drained() && testing::ProcessState(program.Pid()) == 'S'; }));
        sizeAtSignal = SizeOf(Output());
      } else {
        // Signalled as soon as a few blocks are out, most likely while it
        // still converts what it was last offered.
        ASSERT_TRUE(input_->Feed(bytes_, [&] { return SizeOf(Output()) > 200 * 1000; }));
        sizeAtSignal = SizeOf(Output());
      }
      ASSERT_EQ(kill(program.Pid(), signal), 0);
      const testing::RunResult result = program.Wait();
      EXPECT_EQ(result.status, 128 + signal);

      const std::string output = ReadHostFile(Output()).value_or("");
      const std::size_t count = ExpectWholeLinesFromTheStart(output, lines_);
      EXPECT_GE(output.size(), sizeAtSignal);
      if (waiting) {
        // Every whole line, the last of them still in the output channel when
        // the signal came: the stop wrote them.
        EXPECT_EQ(count, lines_.size());
        EXPECT_LT(sizeAtSignal, output.size());
      }
      ExpectScratchFilesAsAfterTheScan();
      input_->Discard();  // the rest is not for the next run
    }
  }
}

TEST_F(StopWhileConverting, OnATerminalTheTerminalIsRestored) {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(Tmp("ANSI"));
    fs::remove(Tmp("DIRTXT.TMP"));
    testing::WatchedProgram program(kProgram, {"KALMIRON_DRIVE_C=" + drive_.Root()});
    ASSERT_TRUE(input_->Feed(bytes_, [&] { return SizeOf(Output()) > 200 * 1000; }))
        << program.Pane().Screen();
    const uintmax_t sizeAtSignal = SizeOf(Output());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_EQ(kill(program.Pid(), signal), 0);
    testing::ExpectEndedAndRestored(program, 128 + signal);

    const std::string output = ReadHostFile(Output()).value_or("");
    ExpectWholeLinesFromTheStart(output, lines_);
    EXPECT_GE(output.size(), sizeAtSignal);
    ExpectScratchFilesAsAfterTheScan();
    input_->Discard();
  }
}

// Every signal whose default action ends a process (KILL and STOP aside, and
// the faults, which end the process by themselves) ends the program through
// its stop: it exits with 128 + the signal instead of being killed by it.
TEST(StopSignals, EveryTerminatingSignalEndsTheProgramThroughTheStop) {
  TempDrive drive;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                           SIGXCPU, SIGPWR, SIGIO, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(signal));
    // The input stays open: after its pass the program waits for a key.
    StartedBinary program(kProgram, {}, {{"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}}, "",
                          {.holdInput = true});
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return program.OutputSoFar().find("Fertig!") != std::string::npos; }));
    ASSERT_EQ(kill(program.Pid(), signal), 0);
    // Its input ends only once it has ended, so only the signal can end it.
    EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessState(program.Pid()) == 'Z'; }));
    const testing::RunResult result = program.Wait();
    EXPECT_FALSE(result.signalled);
    EXPECT_EQ(result.status, 128 + signal);
  }
}

// Standard output a pipe that nobody reads: the program waits in its write
// once the pipe is full, and a stop signal ends that wait and the program,
// with every whole line converted so far in the output file.
TEST(StopSignals, AStopSignalEndsAWriteThatWaitsOnAFullOutputPipe) {
  TempDrive drive;
  std::string text;
  for (int n = 0; n < 200000; ++n) text += "x\r\n";
  testing::WriteHostFile(drive.Path("TMP/BIG.TXT"), testing::Utf16(text));
  StartedBinary program(kProgram, {}, {{"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}}, "\x1b",
                        {.unreadOutputPipe = true});
  const int pipeSize = fcntl(program.UnreadOutput(), F_GETPIPE_SZ);
  ASSERT_GT(pipeSize, 0);
  ASSERT_TRUE(TmuxPane::WaitUntil([&] {
    int waiting = 0;
    // Full up to the last page, which the write that waits may not fill.
    return ioctl(program.UnreadOutput(), FIONREAD, &waiting) == 0 && waiting >= pipeSize - 4096 &&
           testing::ProcessState(program.Pid()) == 'S';
  }));
  ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
  const testing::RunResult result = program.Wait(10);
  EXPECT_FALSE(result.signalled);
  EXPECT_EQ(result.status, 128 + SIGTERM);
  const std::string output = ReadHostFile(drive.Path("TMP/ANSI/BIG.TXT")).value_or("");
  std::string wholeLines;
  while (wholeLines.size() < output.size()) wholeLines += "x\r\n";
  EXPECT_FALSE(output.empty());
  EXPECT_EQ(output, wholeLines);
}

// Stops `program` by SIGTERM once it sleeps with lines waiting on its
// standard error, which nobody reads: the stop ends the wait and the program,
// with 128 + the signal, since the lines it could not write are lost.
void ExpectAStopWhileTheLinesWait(StartedBinary& program) {
  ASSERT_TRUE(testing::WaitUntil([&] {
    int waiting = 0;
    return ioctl(program.UnreadError(), FIONREAD, &waiting) == 0 && waiting > 0 &&
           testing::ProcessState(program.Pid()) == 'S';
  }));
  ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
  const testing::RunResult result = program.Wait(10);
  EXPECT_FALSE(result.signalled);
  EXPECT_EQ(result.status, 128 + SIGTERM);
}

// The lines about the files come after the pass, when the run has ended.
TEST(StopSignals, AStopSignalWhileTheLastLinesWaitOnAFullErrorPipeIsTheExitStatus) {
  TempDrive drive;
  // Each file has lines that end in LF alone, so each gets a line at the end.
  for (int n = 0; n < 300; ++n) {
    testing::WriteHostFile(drive.Path("TMP/F" + std::to_string(n) + ".TXT"),
                           testing::Utf16("eins\nzwei\n"));
  }
  StartedBinary program(kProgram, {}, {{"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}}, "\x1b",
                        {.unreadErrorPipe = true});
  ExpectAStopWhileTheLinesWait(program);
  EXPECT_EQ(ReadHostFile(drive.Path("TMP/ANSI/F299.TXT")), std::string("einszwei\r\n"));
}

// The same for the filter, whose lines about the files also wait there.
TEST(StopSignals, AStopSignalWhileTheFiltersLinesWaitOnAFullErrorPipeIsTheExitStatus) {
  testing::TempDirectory files;
  std::vector<std::string> arguments = {"--convert"};
  for (int n = 0; n < 300; ++n) {
    arguments.push_back(files.Path("F" + std::to_string(n) + ".TXT"));
    testing::WriteHostFile(arguments.back(), testing::Utf16("eins\nzwei\n"));
  }
  StartedBinary program(kProgram, arguments, {}, "", {.unreadErrorPipe = true});
  ExpectAStopWhileTheLinesWait(program);
}

}  // namespace
}  // namespace kal
