// Every channel operation against every failure the host can report, on a
// file system in memory that fails on demand: the error number each cell
// raises, and what survives it (the channel, the blocks already in the file,
// and the other channels, closed with their bytes by the stop).

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_console.h"
#include "runtime/runtime_error.h"
#include "runtime/text_channel.h"
#include "tests/channel_files.h"
#include "tests/fake_file_system.h"
#include "tests/raised_error.h"
#include "tests/test_support.h"

namespace kal {
namespace {

using platform::HostCondition;
using testing::ChannelFilesScope;
using testing::FakeFileSystem;
using testing::FileCall;
using testing::RaisedError;

// The columns: the host conditions, then a write that takes only part of its
// block (the last column). The host codes of each (errno; Windows error code,
// mapped by platform/host/host_win32.cpp and checked under Wine by
// platform/host/host_codes_win32_test.cpp):
//   missing file       ENOENT on the last name; 2, and a name no file can have
//                      (123, 161, 206, 111) on the last name
//   missing path       ENOENT, ENOTDIR before it; 3, 267, 15, 53, 67, 51, and
//                      2, 123, 161, 206, 111 before the last name
//   access refused     EACCES, EPERM, EISDIR; 5, 12, 16, 80, 82, 145, 183, 303,
//                      65, 740, 1314, 1920, 1921, 4390, 4392, 6000, 6002, 225, 226
//   sharing violation  EBUSY, ETXTBSY, EAGAIN; 32, 33, 54, 108, 1224
//   disk full          ENOSPC, EDQUOT, EFBIG; 39, 112, 223, 1295
//   no memory          ENOMEM; 8, 14, 1450, 1451, 1452, 1453, 1455, 1816
//   no free handle     EMFILE, ENFILE; 4, 36
//   write-protected    EROFS; 19
//   unknown unit       ENXIO, ENODEV; 20, 55
//   not ready          ENOMEDIUM; 21, 34, 1110, 1112, 1167
//   unknown medium     EMEDIUMTYPE; 26, 1785
//   unreadable medium  EIO; 23, 25, 27, 30, 31, 59, 64, 58, 1006, 1117, 1392, 1393
//   other failure      any other, the closed pipe (EPIPE; 109, 232, 233) too,
//                      which standard output tells by its code (below)
// A write fault (29, 28) exists on Windows alone: error 25 for every request.
constexpr std::array kConditions = {HostCondition::kMissingFile,   HostCondition::kMissingPath,
                                    HostCondition::kAccessRefused, HostCondition::kSharingViolation,
                                    HostCondition::kDiskFull,      HostCondition::kNoMemory,
                                    HostCondition::kNoFreeHandle,  HostCondition::kWriteProtected,
                                    HostCondition::kUnknownUnit,   HostCondition::kNotReady,
                                    HostCondition::kUnknownMedium, HostCondition::kUnreadableMedium,
                                    HostCondition::kOtherFailure};
constexpr std::size_t kShortWrite = kConditions.size();
constexpr std::array<const char*, kShortWrite + 1> kColumnNames = {
    "missing file",   "missing path",      "access refused",  "sharing violation", "disk full",
    "no memory",      "no free handle",    "write-protected", "unknown unit",      "not ready",
    "unknown medium", "unreadable medium", "other failure",   "short write"};
/// The bytes the short write takes.
constexpr std::size_t kTaken = 100;

/// The error number of each column; 0 where the row makes no such call.
using Errors = std::array<uint16_t, kShortWrite + 1>;

// The input: "A", NUL bytes past the end of the first block (the reader drops
// them), and two more lines. Its first line reads a second block.
const std::string kInput = "A" + std::string(200000, '\0') + "\r\nB\r\nC\r\n";
// With its line end a line takes 1,024 bytes, so blocks end at line ends.
const std::string kLine(1022, 'z');
const std::string kOtherLine = "andere Zeile";

/// What one cell of the matrix works with.
struct Cell {
  FakeFileSystem& files;
  std::size_t taken = 0;  ///< what the failing write took: kTaken for the short write
  std::string offered;    ///< the lines written on channel 2, with their line ends
  std::string before;     ///< OUT.TXT when the fault was set
};

// Writes lines on channel 2 until `blocks` blocks have reached the host.
void WriteBlocks(Cell& cell, int blocks) {
  while (cell.files.Calls(FileCall::kWrite) < blocks) {
    WriteLine(2, ByteString(kLine));
    cell.offered += kLine + "\r\n";
  }
}

// Writes `count` lines on channel 2.
void WriteLines(Cell& cell, int count) {
  for (int i = 0; i < count; ++i) {
    WriteLine(2, ByteString(kLine));
    cell.offered += kLine + "\r\n";
  }
}

// Writes lines on channel 2 until one raises an error; that error.
uint16_t WriteUntilError(Cell& cell) {
  for (int i = 0; i < 1000; ++i) {
    if (const uint16_t error = RaisedError([] { WriteLine(2, ByteString(kLine)); })) return error;
    cell.offered += kLine + "\r\n";
  }
  return 0;
}

// The error of an operation that must not touch the host: 54 for a channel
// open in `mode` (the operation does not fit it), 52 for a closed one.
uint16_t Probe(int channel, ChannelMode mode) {
  return RaisedError([&] {
    if (mode == ChannelMode::Input) {
      WriteLine(channel, ByteString("x"));
    } else {
      AtEnd(channel);
    }
  });
}
void ExpectOpen(int channel, ChannelMode mode) { EXPECT_EQ(Probe(channel, mode), kBadFileMode); }
void ExpectClosed(int channel) {
  EXPECT_EQ(Probe(channel, ChannelMode::Output), kBadFileNameOrNumber);
}

// The lines left on Input channel 1 are `lines`.
void ExpectRest(const std::vector<std::string>& lines) {
  std::vector<std::string> rest;
  while (!AtEnd(1)) rest.emplace_back(ReadLine(1).View());
  EXPECT_EQ(rest, lines);
}

// The stop closes what is open and meets no error again.
void Stop() { EXPECT_EQ(RaisedError(CloseChannelsForStop), 0); }

// A channel closed by the failure of its last block keeps only the blocks
// written before, and what the failing write took.
void ExpectBlocksBefore(Cell& cell) {
  Stop();
  EXPECT_TRUE(cell.files.Bytes("TMP/OUT.TXT") ==
              cell.before + cell.offered.substr(cell.before.size(), cell.taken));
}

// The output channel is written whole by the stop.
void ExpectAllWritten(Cell& cell) {
  Stop();
  EXPECT_TRUE(cell.files.Bytes("TMP/OUT.TXT") == cell.offered);
}

struct Row {
  const char* what;
  FileCall call;  ///< the host call that fails
  int nth;        ///< which call of its kind, counted from the end of `prepare`
  std::function<void(Cell&)> prepare;
  std::function<uint16_t(Cell&)> operation;  ///< returns the error it raises
  Errors errors;
  std::function<void(Cell&, uint16_t error)> survives;  ///< checks what is left
};

// The error numbers of the failure rules. Columns: missing file, missing
// path, access refused, sharing violation, disk full, no memory, no free
// handle, write-protected, unknown unit, not ready, unknown medium,
// unreadable medium, other failure, short write.
constexpr Errors kOpenInput{53, 76, 75, 70, 53, 7, 53, 70, 68, 71, 72, 57, 53, 0};
constexpr Errors kOpenOutput{53, 76, 75, 70, 67, 7, 67, 70, 68, 71, 72, 57, 67, 0};
// A file that exists, but not for the open: the creation that follows is
// refused, for the file is there.
constexpr Errors kOpenOutputExisting{75, 76, 75, 70, 67, 7, 67, 70, 68, 71, 72, 57, 67, 0};
constexpr Errors kTransfer{75, 75, 75, 70, 61, 7, 75, 70, 68, 71, 72, 57, 75, 0};
constexpr Errors kWrite{75, 75, 75, 70, 61, 7, 75, 70, 68, 71, 72, 57, 75, 61};
constexpr Errors kPosition{63, 63, 63, 70, 63, 63, 63, 70, 68, 71, 72, 57, 63, 0};
constexpr Errors kDelete{53, 53, 53, 70, 53, 53, 53, 70, 68, 71, 72, 57, 53, 0};

const auto kNothing = [](Cell&) {};
const auto kOpenIn = [](Cell&) {
  OpenChannel(ByteString("c:\\tmp\\in.txt"), 1, ChannelMode::Input);
};
const auto kOpenOut = [](Cell&) {
  OpenChannel(ByteString("c:\\tmp\\out.txt"), 2, ChannelMode::Output);
};
const auto kDeleteScratch = [](Cell&) {
  return RaisedError([] { DeleteFile(ByteString("c:\\tmp\\*.tmp")); });
};
// Output with one block on the host and three lines waiting.
const auto kBlockAndLines = [](Cell& cell) {
  kOpenOut(cell);
  WriteBlocks(cell, 1);
  WriteLines(cell, 3);
};
const auto kLinesOnly = [](Cell& cell) {
  kOpenOut(cell);
  WriteLines(cell, 3);
};
const auto kClose = [](int channel) {
  return [channel](Cell&) { return RaisedError([channel] { CloseChannels({channel}); }); };
};
const auto kTheStop = [](Cell&) { return RaisedError(CloseChannelsForStop); };

// Opening `name` on `channel`, as the operation of a row.
std::function<uint16_t(Cell&)> Opening(const char* name, int channel, ChannelMode mode) {
  return [=](Cell&) { return RaisedError([=] { OpenChannel(ByteString(name), channel, mode); }); };
}
// A refused opening leaves the channel closed and the file `path` holding
// `bytes` (nothing: no such file).
std::function<void(Cell&, uint16_t)> NotOpened(int channel, const char* path,
                                               const std::optional<std::string>& bytes) {
  return [=](Cell& cell, uint16_t) {
    ExpectClosed(channel);
    EXPECT_TRUE(cell.files.Bytes(path) == bytes) << path;
  };
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"OpenChannel Input: resolving the name", FileCall::kResolve, 1, kNothing,
       Opening("c:\\tmp\\in.txt", 1, ChannelMode::Input), kOpenInput,
       NotOpened(1, "TMP/IN.TXT", kInput)},
      {"OpenChannel Input: opening the file", FileCall::kOpen, 1, kNothing,
       Opening("c:\\tmp\\in.txt", 1, ChannelMode::Input), kOpenInput,
       NotOpened(1, "TMP/IN.TXT", kInput)},
      {"OpenChannel Output, a file that exists: resolving the name", FileCall::kResolve, 1,
       kNothing, Opening("c:\\tmp\\out.txt", 2, ChannelMode::Output), kOpenOutput,
       NotOpened(2, "TMP/OUT.TXT", "alt\r\n")},
      {"OpenChannel Output, a file that exists: opening it", FileCall::kOpen, 1, kNothing,
       Opening("c:\\tmp\\out.txt", 2, ChannelMode::Output), kOpenOutputExisting,
       NotOpened(2, "TMP/OUT.TXT", "alt\r\n")},
      // A name that the file shares: a new file in its place, or nothing changed.
      {"OpenChannel Output, a file with a second name: a new file in its place", FileCall::kReplace,
       1, [](Cell& cell) { cell.files.AddLink("TMP/ZWEIT.TXT", "TMP/OUT.TXT"); },
       Opening("c:\\tmp\\out.txt", 2, ChannelMode::Output), kOpenOutputExisting,
       [](Cell& cell, uint16_t) {
         ExpectClosed(2);
         EXPECT_EQ(cell.files.Bytes("TMP/OUT.TXT"), "alt\r\n");
         EXPECT_EQ(cell.files.Bytes("TMP/ZWEIT.TXT"), "alt\r\n");
       }},
      {"OpenChannel Output, a new file: creating it", FileCall::kCreate, 1, kNothing,
       Opening("c:\\tmp\\new.txt", 2, ChannelMode::Output), kOpenOutput,
       NotOpened(2, "TMP/NEW.TXT", std::nullopt)},
      {"OpenChannel Output, a new file: opening it once created", FileCall::kOpen, 1, kNothing,
       Opening("c:\\tmp\\new.txt", 2, ChannelMode::Output), kOpenOutput,
       NotOpened(2, "TMP/NEW.TXT", "")},
      {"AtEnd: reading the first block", FileCall::kRead, 1, kOpenIn,
       [](Cell&) { return RaisedError([] { AtEnd(1); }); }, kTransfer,
       [](Cell&, uint16_t) {
         ExpectOpen(1, ChannelMode::Input);
         ExpectRest({"A", "B", "C"});
       }},
      // The bytes of the line gathered before the failure are lost with it.
      {"ReadLine: reading the next block", FileCall::kRead, 1,
       [](Cell& cell) {
         kOpenIn(cell);
         EXPECT_FALSE(AtEnd(1));
       },
       [](Cell&) { return RaisedError([] { ReadLine(1); }); }, kTransfer,
       [](Cell&, uint16_t) {
         ExpectOpen(1, ChannelMode::Input);
         ExpectRest({"", "B", "C"});
       }},
      {"WriteLine: cutting the file for its first block", FileCall::kTruncate, 1, kOpenOut,
       WriteUntilError, kTransfer,
       [](Cell& cell, uint16_t error) {
         if (error == kDiskFull) {
           ExpectClosed(2);
           Stop();
           EXPECT_EQ(cell.files.Bytes("TMP/OUT.TXT"), "alt\r\n");
         } else {
           ExpectOpen(2, ChannelMode::Output);
           ExpectAllWritten(cell);
         }
       }},
      {"WriteLine: writing a block", FileCall::kWrite, 1,
       [](Cell& cell) {
         kOpenOut(cell);
         WriteBlocks(cell, 1);
         cell.before = cell.files.Bytes("TMP/OUT.TXT").value();
       },
       WriteUntilError, kWrite,
       [](Cell& cell, uint16_t error) {
         if (error == kDiskFull) {
           ExpectClosed(2);
           ExpectBlocksBefore(cell);
         } else {
           ExpectOpen(2, ChannelMode::Output);
           ExpectAllWritten(cell);
         }
       }},
      {"CloseChannels Output: cutting the file", FileCall::kTruncate, 1, kLinesOnly, kClose(2),
       kTransfer,
       [](Cell& cell, uint16_t) {
         ExpectClosed(2);
         Stop();
         EXPECT_EQ(cell.files.Bytes("TMP/OUT.TXT"), "alt\r\n");
       }},
      {"CloseChannels Output: writing the last block", FileCall::kWrite, 1,
       [](Cell& cell) {
         kBlockAndLines(cell);
         cell.before = cell.files.Bytes("TMP/OUT.TXT").value();
       },
       kClose(2), kWrite,
       [](Cell& cell, uint16_t) {
         ExpectClosed(2);
         ExpectBlocksBefore(cell);
       }},
      {"CloseChannels Output: setting the position to the end", FileCall::kSeekToEnd, 1,
       kBlockAndLines, kClose(2), kPosition,
       [](Cell& cell, uint16_t error) {
         if (error == kBadRecordNumber) {
           ExpectOpen(2, ChannelMode::Output);
         } else {
           ExpectClosed(2);
         }
         ExpectAllWritten(cell);
       }},
      {"CloseChannels Output: closing the file", FileCall::kClose, 1, kBlockAndLines, kClose(2),
       kTransfer,
       [](Cell& cell, uint16_t) {
         ExpectClosed(2);
         ExpectAllWritten(cell);
       }},
      {"CloseChannels Input: closing the file", FileCall::kClose, 1, kOpenIn, kClose(1), kTransfer,
       [](Cell& cell, uint16_t) {
         ExpectClosed(1);
         EXPECT_TRUE(cell.files.Bytes("TMP/IN.TXT") == kInput);
       }},
      {"the stop: writing the last block", FileCall::kWrite, 1,
       [](Cell& cell) {
         kBlockAndLines(cell);
         cell.before = cell.files.Bytes("TMP/OUT.TXT").value();
       },
       kTheStop, kWrite,
       [](Cell& cell, uint16_t) {
         ExpectClosed(2);
         ExpectBlocksBefore(cell);
       }},
      // The stop must end, so a refused positioning gives the channel up too.
      {"the stop: setting the position to the end", FileCall::kSeekToEnd, 1, kBlockAndLines,
       kTheStop, kPosition,
       [](Cell& cell, uint16_t) {
         ExpectClosed(2);
         ExpectAllWritten(cell);
       }},
      {"DeleteFile: resolving the directory", FileCall::kResolve, 1, kNothing, kDeleteScratch,
       kDelete,
       [](Cell& cell, uint16_t) {
         EXPECT_TRUE(cell.files.Removed().empty());
         EXPECT_TRUE(cell.files.Bytes("TMP/A.TMP") && cell.files.Bytes("TMP/B.TMP"));
       }},
      {"DeleteFile: listing the directory", FileCall::kList, 1, kNothing, kDeleteScratch, kDelete,
       [](Cell& cell, uint16_t) {
         EXPECT_TRUE(cell.files.Removed().empty());
         EXPECT_TRUE(cell.files.Bytes("TMP/A.TMP") && cell.files.Bytes("TMP/B.TMP"));
       }},
      // An error stops the deletion at the file that meets it.
      {"DeleteFile: deleting the second file", FileCall::kDelete, 2, kNothing, kDeleteScratch,
       kDelete,
       [](Cell& cell, uint16_t) {
         EXPECT_EQ(cell.files.Removed(), std::vector<std::string>{"TMP/A.TMP"});
         EXPECT_TRUE(cell.files.Bytes("TMP/B.TMP"));
       }},
  };
  return rows;
}

TEST(FaultMatrixTest, EveryOperationMeetsEveryHostFailureWithItsError) {
  for (const Row& row : Rows()) {
    for (std::size_t column = 0; column <= kShortWrite; ++column) {
      if (row.errors[column] == 0) continue;
      SCOPED_TRACE(std::string(row.what) + " / " + kColumnNames[column]);
      FakeFileSystem files;
      ChannelFilesScope channelFiles(files);
      files.AddDirectory("TMP");
      files.AddFile("TMP/IN.TXT", kInput);
      files.AddFile("TMP/OUT.TXT", "alt\r\n");
      files.AddFile("TMP/A.TMP", "a");
      files.AddFile("TMP/B.TMP", "b");
      // Another channel, whose bytes are still in its buffer.
      OpenChannel(ByteString("c:\\tmp\\other.txt"), 9, ChannelMode::Output);
      WriteLine(9, ByteString(kOtherLine));

      Cell cell{files, 0, "", ""};
      row.prepare(cell);
      if (column == kShortWrite) {
        cell.taken = kTaken;
        files.ShortWrite(row.nth, kTaken);
      } else {
        files.Fail(row.call, row.nth, kConditions[column]);
      }
      const uint16_t error = row.operation(cell);
      EXPECT_EQ(error, row.errors[column]);
      row.survives(cell, error);

      // The stop closes the other channel with its bytes, and nothing fails again.
      Stop();
      EXPECT_EQ(files.Bytes("TMP/OTHER.TXT"), kOtherLine + "\r\n");
      while (RaisedError(CloseChannelsForStop) != 0) {
      }
    }
  }
}

// A write whose reader has gone (EPIPE; on Windows ERROR_BROKEN_PIPE,
// ERROR_NO_DATA and ERROR_PIPE_NOT_CONNECTED) is told by the write's host
// code: under a file's channel it is a refused write like any other failure;
// under standard output it is the closed-pipe stop, 128 + 13 as on a host
// whose SIGPIPE ends the program.
TEST(FaultMatrixTest, AClosedPipeIsARefusedWriteExceptUnderStandardOutput) {
  {
    FakeFileSystem files;
    ChannelFilesScope channelFiles(files);
    files.AddDirectory("TMP");
    files.AddFile("TMP/OUT.TXT", "alt\r\n");
    Cell cell{files, 0, "", ""};
    kOpenOut(cell);
    files.Fail(FileCall::kWrite, 1, HostCondition::kOtherFailure, EPIPE);
    EXPECT_EQ(WriteUntilError(cell), kPathFileAccessError);
    ExpectOpen(2, ChannelMode::Output);
    ExpectAllWritten(cell);
  }
  // Standard output is a real pipe whose reader has gone.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const auto oldPipeAction = std::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  const int savedOutput = dup(STDOUT_FILENO);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
  int stopSignal = 0;
  uint16_t error = 0;
  try {
    error = RaisedError([] {
      OpenHostChannel("", 2, ChannelMode::Output);
      WriteLine(2, ByteString("verloren"));
      CloseChannels({2});
    });
  } catch (const SignalStop& stop) {
    stopSignal = stop.signal;
  }
  dup2(savedOutput, STDOUT_FILENO);
  close(savedOutput);
  std::signal(SIGPIPE, oldPipeAction);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(stopSignal, platform::kBrokenPipeSignal);
  ExpectClosed(2);
}

// The fake keeps what the channels write and read, as the host does.
TEST(FaultMatrixTest, TheFakeHoldsTheChannelsBytes) {
  FakeFileSystem files;
  ChannelFilesScope channelFiles(files);
  files.AddDirectory("TMP");
  files.AddFile("TMP/LOCKED.TXT", "x", true);
  OpenChannel(ByteString("c:\\tmp\\new.txt"), 1, ChannelMode::Output);
  WriteLine(1, ByteString("eins"));
  CloseChannels({1});
  EXPECT_EQ(files.Bytes("TMP/NEW.TXT"), "eins\r\n");
  OpenChannel(ByteString("c:\\tmp\\new.txt"), 1, ChannelMode::Input);
  EXPECT_EQ(std::string(ReadLine(1).View()), "eins");
  EXPECT_TRUE(AtEnd(1));
  // Two names of one file are recognised, as on the host.
  files.AddLink("TMP/LINK.TXT", "TMP/NEW.TXT");
  EXPECT_EQ(
      RaisedError([] { OpenChannel(ByteString("c:\\tmp\\link.txt"), 2, ChannelMode::Output); }),
      kFileAlreadyOpen);
  CloseChannels({});
  EXPECT_EQ(
      RaisedError([] { OpenChannel(ByteString("c:\\tmp\\locked.txt"), 2, ChannelMode::Output); }),
      kPathFileAccessError);
  EXPECT_EQ(RaisedError([] { OpenChannel(ByteString("c:\\nodir\\x.txt"), 2, ChannelMode::Input); }),
            kPathNotFound);
  // A read-only file is kept, and the deletion stops there.
  EXPECT_EQ(RaisedError([] { DeleteFile(ByteString("c:\\tmp\\*.txt")); }), kPathFileAccessError);
  EXPECT_EQ(files.Removed(), std::vector<std::string>{"TMP/LINK.TXT"});
  EXPECT_EQ(files.Bytes("TMP/NEW.TXT"), "eins\r\n");
  // Written under one of its two names, a file keeps its bytes under the other.
  files.AddLink("TMP/LINK.TXT", "TMP/NEW.TXT");
  OpenChannel(ByteString("c:\\tmp\\link.txt"), 2, ChannelMode::Output);
  WriteLine(2, ByteString("zwei"));
  CloseChannels({2});
  EXPECT_EQ(files.Bytes("TMP/LINK.TXT"), "zwei\r\n");
  EXPECT_EQ(files.Bytes("TMP/NEW.TXT"), "eins\r\n");
}

// The file opened for output decides whether it is the open input: a name
// that led elsewhere when it was looked up and is the input's by the time it
// is opened (the input renamed over it) is refused, and the input keeps its bytes.
TEST(FaultMatrixTest, AnOutputThatIsTheOpenInputWhenOpenedIsRefused) {
  FakeFileSystem files;
  ChannelFilesScope channelFiles(files);
  files.AddDirectory("TMP");
  files.AddDirectory("TMP/ANSI");
  files.AddFile("TMP/IN.TXT", kInput);
  files.AddFile("TMP/ANSI/IN.TXT", "alt\r\n");
  OpenChannel(ByteString("c:\\tmp\\in.txt"), 1, ChannelMode::Input);
  files.BeforeNextOpen([&] { files.Rename("TMP/IN.TXT", "TMP/ANSI/IN.TXT"); });
  EXPECT_EQ(RaisedError([] {
              OpenChannel(ByteString("c:\\tmp\\ansi\\in.txt"), 2, ChannelMode::Output);
              WriteLine(2, ByteString("neu"));
              CloseChannels({2});
            }),
            kFileAlreadyOpen);
  EXPECT_EQ(files.Bytes("TMP/ANSI/IN.TXT"), kInput);
  CloseChannels({});
}

}  // namespace
}  // namespace kal
