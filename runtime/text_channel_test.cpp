#include "runtime/text_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drive/drive.h"
#include "platform/host/host_console.h"
#include "platform/host/host_text.h"
#include "runtime/error_lines.h"
#include "runtime/runtime_error.h"
#include "tests/channel_files.h"
#include "tests/fake_file_system.h"
#include "tests/raised_error.h"
#include "tests/test_support.h"

using namespace std::string_literals;

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::Hex;
using testing::RaisedError;
using testing::ReadHostFile;
using testing::TempDrive;
using testing::WriteHostFile;

ByteString Bytes(const std::string& bytes) { return ByteString(bytes); }

class TextChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetDriveRoot(drive_.Root()); }
  void TearDown() override {
    // A test that failed half-way leaves channels open; a failing close is
    // dropped by the stop's close, so this ends.
    while (RaisedError(CloseChannelsForStop) != 0) {
    }
  }

  std::string HostPath(const std::string& relative) const { return drive_.Path(relative); }

  // Every line of the file `relative` in TMP as the callers read it: AtEnd
  // before each ReadLine. A further ReadLine must meet the end.
  std::vector<std::string> ReadAllLines(const std::string& relative,
                                        EndMark endMark = EndMark::Honoured) {
    OpenChannel(Bytes("c:\\tmp\\" + relative), 1, ChannelMode::Input, endMark);
    std::vector<std::string> lines;
    while (!AtEnd(1)) lines.emplace_back(ReadLine(1).View());
    EXPECT_EQ(RaisedError([] { ReadLine(1); }), kInputPastEnd);
    CloseChannels({1});
    return lines;
  }

  TempDrive drive_;
};

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(TextChannelTest, LinesAreReadByTheLineRules) {
  const std::vector<LineCase> cases = {
      {Hex("41 0D 0A 42 0D 0A"), {"A", "B"}},
      {Hex("41 0D 0D 0A"), {"A", ""}},
      {Hex("41 0A 42 0D 0A"), {"A\nB"}},
      {Hex("41 0A 0D 42 0D"), {"A\n\rB"}},
      {Hex("0A 00 0D 00"), {"\n", ""}},
      {Hex("41 00 42 0D"), {"AB"}},
      {Hex("00 00 00"), {""}},
      {Hex("41 1A 42 0D 0A"), {"A"}},
      {Hex("1A 41 0D"), {}},
      {"", {}},
      {Hex("41 0D 1A"), {"A"}},
      {Hex("41 0D 0A 42"), {"A", "B"}},
      // A run of LF bytes and the CR after it stay in the line; a NUL between
      // LF and CR lets the CR end it.
      {Hex("41 0A 0A 0D 42 0D"), {"A\n\n\rB"}},
      {Hex("41 0A 00 0D 42"), {"A\n", "B"}},
      {Hex("0A 0D 0D 41"), {"\n\r", "A"}},
      // Only an LF right after the CR goes with it.
      {Hex("41 0D 00 0A 42 0D"), {"A", "\nB"}},
      {Hex("41 0D 0A 0A 42"), {"A", "\nB"}},
      {Hex("80 FF 7F 1B 0D"), {"\x80\xFF\x7F\x1B"}},
      // UTF-16 text: each line after the first begins with the LF.
      {Hex("FF FE 41 00 0D 00 0A 00 42 00"),
       {"\xFF\xFE"
        "A",
        "\nB"}},
      {std::string(600, 'x') + "\r", {std::string(600, 'x')}},
  };
  for (const LineCase& c : cases) {
    WriteHostFile(HostPath("TMP/CASE.TXT"), c.bytes);
    EXPECT_EQ(ReadAllLines("case.txt"), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(TextChannelTest, TheEndMarkCanBeIgnored) {
  WriteHostFile(HostPath("TMP/CASE.TXT"), Hex("41 1A 42 0D 0A 1A"));
  EXPECT_EQ(ReadAllLines("case.txt", EndMark::Ignored), (std::vector<std::string>{"A\x1A"
                                                                                  "B",
                                                                                  "\x1A"}));
}

// Bytes as they are, block by block: the end mark ends them where it is
// honoured, as for lines; they are written unchanged, over several blocks.
TEST_F(TextChannelTest, BytesAreReadAndWrittenAsTheyAre) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  std::string big;
  while (big.size() < 200000) big += allBytes;
  for (const EndMark endMark : {EndMark::Ignored, EndMark::Honoured}) {
    SCOPED_TRACE(endMark == EndMark::Ignored ? "end mark ignored" : "end mark honoured");
    WriteHostFile(HostPath("TMP/IN.TXT"), big);
    OpenChannel(Bytes("c:\\tmp\\in.txt"), 1, ChannelMode::Input, endMark);
    OpenChannel(Bytes("c:\\tmp\\out.txt"), 2, ChannelMode::Output);
    std::size_t blocks = 0;
    for (std::string_view bytes; !(bytes = ReadBytes(1)).empty(); ++blocks) WriteBytes(2, bytes);
    EXPECT_TRUE(AtEnd(1));
    CloseChannels({1, 2});
    EXPECT_EQ(ReadHostFile(HostPath("TMP/OUT.TXT")),
              endMark == EndMark::Ignored ? big : big.substr(0, 0x1A));
    EXPECT_EQ(blocks, endMark == EndMark::Ignored ? 4u : 1u);
  }
}

TEST_F(TextChannelTest, LinesCrossBlocksOfEverySize) {
  // Lines of 1,000 bytes up to a chosen offset, then a line whose CR lands
  // there; the 512-byte buffer and the larger host block both split such lines.
  const auto filled = [](std::size_t crOffset, char fill) {
    std::string bytes;
    std::vector<std::string> lines;
    while (bytes.size() + 1000 <= crOffset) {
      lines.emplace_back(998, fill);
      bytes += lines.back() + "\r\n";
    }
    lines.emplace_back(crOffset - bytes.size(), 'z');
    bytes += lines.back();
    return std::make_pair(bytes, lines);
  };
  for (const std::size_t crOffset : {511u, 512u, 700u, 65535u, 65536u, 131071u}) {
    auto [bytes, lines] = filled(crOffset, 'y');
    ASSERT_EQ(bytes.size(), crOffset);
    bytes += "\r\nEND";
    lines.emplace_back("END");
    WriteHostFile(HostPath("TMP/CASE.TXT"), bytes);
    EXPECT_EQ(ReadAllLines("case.txt"), lines) << crOffset;
  }
  // The end mark as the first byte of a later block.
  auto [bytes, lines] = filled(65535, 'y');
  WriteHostFile(HostPath("TMP/CASE.TXT"), bytes +
                                              "\r\x1A"
                                              "after\r\n");
  EXPECT_EQ(ReadAllLines("case.txt"), lines);
  // UTF-16 lines, NUL every other byte, across the host block.
  std::string utf16;
  std::vector<std::string> expected;
  for (int i = 0; utf16.size() < 200000; ++i) {
    const std::string text =
        "Zeile " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'q');
    expected.push_back(i == 0 ? text : "\n" + text);
    for (const char c : text) utf16 += std::string{c, '\0'};
    utf16 += std::string("\r\0\n\0", 4);
  }
  WriteHostFile(HostPath("TMP/CASE.TXT"), utf16);
  std::vector<std::string> read = ReadAllLines("case.txt");
  ASSERT_EQ(read.size(), expected.size() + 1);  // the LF after the last CR is a line of its own
  EXPECT_EQ(read.back(), "\n");
  read.pop_back();
  EXPECT_EQ(read, expected);
}

TEST_F(TextChannelTest, LongLinesMeetTheStringLimit) {
  for (const auto& [length, error] :
       std::vector<std::pair<std::size_t, uint16_t>>{{32767, 0}, {32768, 5}, {90000, 5}}) {
    // NUL bytes in between take no room in the line.
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += std::string{'a', '\0'};
    WriteHostFile(HostPath("TMP/LONG.TXT"), bytes + "\r\n");
    OpenChannel(Bytes("c:\\tmp\\long.txt"), 1, ChannelMode::Input);
    int size = 0;
    EXPECT_EQ(RaisedError([&] { size = ReadLine(1).Size(); }), error) << length;
    if (error == 0) {
      EXPECT_EQ(size, static_cast<int>(length));
    }
    CloseChannels({1});
  }
}

TEST_F(TextChannelTest, ALineThatDoesNotFitTheStringSpaceRaises14) {
  WriteHostFile(HostPath("TMP/LONG.TXT"), std::string(30000, 'a') + "\r\n" +
                                              std::string(30000, 'b') + "\r\n" +
                                              std::string(30000, 'c') + "\r\n");
  OpenChannel(Bytes("c:\\tmp\\long.txt"), 1, ChannelMode::Input);
  const ByteString first = ReadLine(1);
  const ByteString second = ReadLine(1);
  EXPECT_EQ(RaisedError([] { ReadLine(1); }), kOutOfStringSpace);
}

TEST_F(TextChannelTest, LinesAreWrittenUnchangedWithCrLf) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  const std::vector<std::string> lines = {"",       "A",      std::string(1000, 'w'),
                                          allBytes, "\r\n\r", std::string(30000, 'v')};
  OpenChannel(Bytes("c:\\tmp\\out.txt"), 2, ChannelMode::Output);
  std::string expected;
  // Enough lines that the file takes several host blocks.
  for (int round = 0; round < 20; ++round) {
    for (const std::string& line : lines) {
      WriteLine(2, Bytes(line));
      expected += line + "\r\n";
    }
  }
  CloseChannels({2});
  EXPECT_EQ(ReadHostFile(HostPath("TMP/OUT.TXT")), expected);
}

TEST_F(TextChannelTest, AnOutputFileKeepsItsOldLengthUntilItsFirstBlock) {
  WriteHostFile(HostPath("TMP/OLD.TXT"), std::string(1000, 'o'));
  OpenChannel(Bytes("c:\\tmp\\old.txt"), 2, ChannelMode::Output);
  EXPECT_EQ(ReadHostFile(HostPath("TMP/OLD.TXT")), std::string(1000, 'o'));
  CloseChannels({2});
  EXPECT_EQ(ReadHostFile(HostPath("TMP/OLD.TXT")), "");

  WriteHostFile(HostPath("TMP/OLD.TXT"), std::string(1000, 'o'));
  OpenChannel(Bytes("c:\\tmp\\old.txt"), 2, ChannelMode::Output);
  WriteLine(2, Bytes("A"));
  EXPECT_EQ(ReadHostFile(HostPath("TMP/OLD.TXT")), std::string(1000, 'o'));
  CloseChannels({2});
  EXPECT_EQ(ReadHostFile(HostPath("TMP/OLD.TXT")), "A\r\n");

  // Once blocks have been written, the file holds a start of what was written.
  WriteHostFile(HostPath("TMP/OLD.TXT"), std::string(1000, 'o'));
  OpenChannel(Bytes("c:\\tmp\\old.txt"), 2, ChannelMode::Output);
  std::string written;
  for (int i = 0; i < 100; ++i) {
    const std::string line(3000, static_cast<char>('a' + i % 26));
    WriteLine(2, Bytes(line));
    written += line + "\r\n";
  }
  const std::string meanwhile = ReadHostFile(HostPath("TMP/OLD.TXT")).value();
  EXPECT_FALSE(meanwhile.empty());
  EXPECT_LT(meanwhile.size(), written.size());
  EXPECT_EQ(written.substr(0, meanwhile.size()), meanwhile);
  CloseChannels({2});
  EXPECT_EQ(ReadHostFile(HostPath("TMP/OLD.TXT")), written);
}

TEST_F(TextChannelTest, CloseChannelsClosesFromTheLastToTheFirst) {
  EXPECT_EQ(RaisedError([] { CloseChannels({1, 2, 0, 300}); }), 0);
  testing::FakeFileSystem files;
  testing::ChannelFilesScope channelFiles(files);
  files.AddDirectory("TMP");
  OpenChannel(Bytes("c:\\tmp\\one.txt"), 1, ChannelMode::Output);
  OpenChannel(Bytes("c:\\tmp\\full.txt"), 2, ChannelMode::Output);
  WriteLine(1, Bytes("one"));
  WriteLine(2, Bytes("two"));
  // Channel 2 goes first and fails on the full disk; channel 1 is still open after it.
  files.Fail(testing::FileCall::kWrite, 1, platform::HostCondition::kDiskFull);
  EXPECT_EQ(RaisedError([] { CloseChannels({1, 2}); }), kDiskFull);
  WriteLine(1, Bytes("more"));
  EXPECT_EQ(RaisedError([] { WriteLine(2, Bytes("x")); }), kBadFileNameOrNumber);
  CloseChannels({});
  EXPECT_EQ(files.Bytes("TMP/ONE.TXT"), "one\r\nmore\r\n");
  // A closed channel can be opened again, on any file and in either mode.
  OpenChannel(Bytes("c:\\tmp\\one.txt"), 2, ChannelMode::Input);
  EXPECT_EQ(std::string(ReadLine(2).View()), "one");
}

TEST_F(TextChannelTest, AFullDiskClosesTheChannelAtTheWriteThatReachesIt) {
  testing::FakeFileSystem files;
  testing::ChannelFilesScope channelFiles(files);
  files.AddDirectory("TMP");
  files.Fail(testing::FileCall::kWrite, 1, platform::HostCondition::kDiskFull);
  OpenChannel(Bytes("c:\\tmp\\full.txt"), 2, ChannelMode::Output);
  uint16_t error = 0;
  int written = 0;
  // A line costs no host call: the first few lines are taken in.
  WriteLine(2, Bytes("first"));
  while (error == 0 && written < 1000) {
    error = RaisedError([] { WriteLine(2, ByteString(std::string(1000, 'x'))); });
    ++written;
  }
  EXPECT_EQ(error, kDiskFull);
  EXPECT_GT(written, 1);
  EXPECT_EQ(RaisedError([] { WriteLine(2, Bytes("x")); }),
            kBadFileNameOrNumber);  // closed and freed
  EXPECT_EQ(RaisedError([] { CloseChannels({2}); }), 0);
}

TEST_F(TextChannelTest, TheStopClosesEveryChannelAndDropsAFailingOne) {
  testing::FakeFileSystem files;
  testing::ChannelFilesScope channelFiles(files);
  files.AddDirectory("TMP");
  OpenChannel(Bytes("c:\\tmp\\full.txt"), 1, ChannelMode::Output);
  OpenChannel(Bytes("c:\\tmp\\kept.txt"), 2, ChannelMode::Output);
  OpenChannel(Bytes("c:\\tmp\\full.txt"), 3, ChannelMode::Input);
  WriteLine(1, Bytes("lost"));
  WriteLine(2, Bytes("kept"));
  // Channel 1 is closed first, and its block meets the full disk.
  files.Fail(testing::FileCall::kWrite, 1, platform::HostCondition::kDiskFull);
  EXPECT_EQ(RaisedError(CloseChannelsForStop), kDiskFull);
  EXPECT_EQ(RaisedError(CloseChannelsForStop), 0);
  EXPECT_EQ(files.Bytes("TMP/KEPT.TXT"), "kept\r\n");
  for (int channel : {1, 2, 3})
    EXPECT_EQ(RaisedError([channel] { AtEnd(channel); }), kBadFileNameOrNumber);
}

TEST_F(TextChannelTest, OpeningChecksInTheirOrder) {
  fs::create_directory(HostPath("TMP/SUB"));
  WriteHostFile(HostPath("TMP/LOCKED.TXT"), "keep", 0444);
  WriteHostFile(HostPath("TMP/THERE.TXT"), "there\r\n");
  fs::create_symlink(HostPath("TMP/NOWHERE"), HostPath("TMP/DANGLING"));
  struct Case {
    std::string name;
    int channel;
    ChannelMode mode;
    uint16_t error;
  };
  const std::vector<Case> cases = {
      {"", 1, ChannelMode::Input, kBadFileNameOrNumber},
      {"", 0, ChannelMode::Input, kBadFileNameOrNumber},
      {"c:\\tmp\\a+b.txt", 0, ChannelMode::Input, kBadFileName},
      {"c:\\tmp\\*.txt", 1, ChannelMode::Input, kBadFileName},
      {"d:\\tmp\\there.txt", 1, ChannelMode::Input, kDeviceUnavailable},
      {"c:\\tmp\\there.txt", 0, ChannelMode::Input, kBadFileNameOrNumber},
      {"c:\\tmp\\there.txt", 256, ChannelMode::Input, kBadFileNameOrNumber},
      {"kybd:", 0, ChannelMode::Input, kBadFileNameOrNumber},
      {"kybd:", 1, ChannelMode::Input, kDeviceUnavailable},
      {"LPT1:x", 1, ChannelMode::Output, kDeviceUnavailable},
      {"Pipe:", 1, ChannelMode::Output, kDeviceUnavailable},
      {"c:\\tmp\\none.txt", 1, ChannelMode::Input, kFileNotFound},
      {"c:\\tmp\\dangling", 1, ChannelMode::Input, kFileNotFound},
      {"c:\\nodir\\there.txt", 1, ChannelMode::Input, kPathNotFound},
      {"c:\\tmp\\there.txt\\x", 1, ChannelMode::Input, kPathNotFound},
      {"c:\\nodir\\new.txt", 1, ChannelMode::Output, kPathNotFound},
      {"c:\\tmp\\sub", 1, ChannelMode::Input, kPathFileAccessError},
      {"c:\\tmp\\sub", 1, ChannelMode::Output, kPathFileAccessError},
      {"c:\\", 1, ChannelMode::Input, kPathFileAccessError},
      {"c:\\tmp\\locked.txt", 1, ChannelMode::Output, kPathFileAccessError},
      {"c:\\tmp\\my file.txt", 1, ChannelMode::Output, kPathFileAccessError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RaisedError([&] { OpenChannel(Bytes(c.name), c.channel, c.mode); }), c.error)
        << c.name;
    EXPECT_EQ(RaisedError([] { AtEnd(1); }), kBadFileNameOrNumber)
        << c.name << " left channel 1 open";
  }
  EXPECT_EQ(ReadHostFile(HostPath("TMP/LOCKED.TXT")), "keep");
  EXPECT_FALSE(fs::exists(HostPath("TMP/MY FILE.TXT")));
  // A dangling link names no file: an output under its name is a new file,
  // and nothing is made where it pointed.
  OpenChannel(Bytes("c:\\tmp\\dangling"), 1, ChannelMode::Output);
  CloseChannels({1});
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(HostPath("TMP/DANGLING"))));
  EXPECT_FALSE(fs::exists(HostPath("TMP/NOWHERE")));
}

// The host's code of a failed open reaches the cause line after the report as
// it came, whatever the condition would suggest; the error number is that of
// the condition alone.
TEST_F(TextChannelTest, AFailedOpenNamesTheHostsOwnReasonAfterTheReport) {
  testing::FakeFileSystem files;
  testing::ChannelFilesScope channelFiles(files);
  files.AddDirectory("TMP");
  files.AddFile("TMP/X.TXT", "x\r\n");
  files.AddDirectory("TMP/D.TXT");
  struct Case {
    std::string name;
    platform::HostCondition condition;  ///< kOk: the fake finds the failure itself
    int code;
  };
  const std::vector<Case> cases = {
      {"x.txt", platform::HostCondition::kAccessRefused, EPERM},
      {"x.txt", platform::HostCondition::kSharingViolation, ETXTBSY},
      {"x.txt", platform::HostCondition::kUnreadableMedium, EIO},
      {"x.txt", platform::HostCondition::kOtherFailure, ELOOP},
      {"d.txt", platform::HostCondition::kOk, EISDIR},
  };
  const auto open = [](const std::string& name) {
    return [name] { OpenChannel(Bytes("c:\\tmp\\" + name), 1, ChannelMode::Input); };
  };
  for (const Case& c : cases) {
    uint16_t uncoded = kPathFileAccessError;
    if (c.condition != platform::HostCondition::kOk) {
      files.Fail(testing::FileCall::kOpen, 1, c.condition);
      uncoded = RaisedError(open(c.name));
      files.Fail(testing::FileCall::kOpen, 1, c.condition, c.code);
    }
    EXPECT_EQ(RaisedError(open(c.name)), uncoded) << c.code;
    const std::string lines = ErrorLinesFor("");
    const std::string cause = platform::HostText(
        "%s cannot be read: %s",
        {"/TMP/" + platform::UpperCaseLetters(c.name), platform::HostReason(c.code)});
    EXPECT_TRUE(lines.ends_with("kalmiron: " + cause + "\n")) << lines;
  }
}

// An open looks its name up once, also when a directory of the path is
// missing: that lookup says which directory it was, for the cause line.
TEST_F(TextChannelTest, AnOpenLooksItsNameUpOnce) {
  testing::FakeFileSystem files;
  testing::ChannelFilesScope channelFiles(files);
  files.AddDirectory("TMP");
  files.AddFile("TMP/IN.TXT", "x\r\n");
  const auto lookups = [&files] { return files.Calls(testing::FileCall::kResolve); };
  OpenChannel(Bytes("c:\\tmp\\in.txt"), 1, ChannelMode::Input);
  EXPECT_EQ(lookups(), 1);
  OpenChannel(Bytes("c:\\tmp\\out.txt"), 2, ChannelMode::Output);
  EXPECT_EQ(lookups(), 2);
  for (const ChannelMode mode : {ChannelMode::Input, ChannelMode::Output}) {
    EXPECT_EQ(RaisedError([mode] { OpenChannel(Bytes("c:\\tmp\\no\\sub\\x.txt"), 3, mode); }),
              kPathNotFound);
    const std::string lines = ErrorLinesFor("");
    EXPECT_TRUE(lines.ends_with(
        "kalmiron: " + platform::HostText("the directory %s does not exist", {"/TMP/NO"}) + "\n"))
        << lines;
  }
  EXPECT_EQ(lookups(), 4);
  CloseChannels({});
}

TEST_F(TextChannelTest, AnOpenChannelOrFileIsNotOpenedAgain) {
  WriteHostFile(HostPath("TMP/THERE.TXT"), "one\r\ntwo\r\n");
  OpenChannel(Bytes("c:\\tmp\\there.txt"), 3, ChannelMode::Input);
  EXPECT_EQ(std::string(ReadLine(3).View()), "one");
  EXPECT_EQ(RaisedError([] { OpenChannel(Bytes("c:\\tmp\\other.txt"), 3, ChannelMode::Output); }),
            kFileAlreadyOpen);
  EXPECT_EQ(std::string(ReadLine(3).View()), "two");  // the channel is as it was
  EXPECT_FALSE(fs::exists(HostPath("TMP/OTHER.TXT")));

  // For Output, the same full name open on any channel, in any letter case.
  EXPECT_EQ(RaisedError([] { OpenChannel(Bytes("C:\\TMP\\THERE.TXT"), 2, ChannelMode::Output); }),
            kFileAlreadyOpen);
  EXPECT_EQ(RaisedError([] { OpenChannel(Bytes("c:/Tmp/./there.txt"), 2, ChannelMode::Output); }),
            kFileAlreadyOpen);
  OpenChannel(Bytes("c:\\tmp\\new.txt"), 2, ChannelMode::Output);
  EXPECT_EQ(RaisedError([] { OpenChannel(Bytes("c:\\TMP\\New.Txt"), 1, ChannelMode::Output); }),
            kFileAlreadyOpen);
  // Reading a file that is open is allowed.
  EXPECT_EQ(RaisedError([] { OpenChannel(Bytes("c:\\tmp\\there.txt"), 1, ChannelMode::Input); }),
            0);
}

TEST_F(TextChannelTest, AFileOpenUnderAnotherNameIsTheSameFile) {
  const std::string original = "original\r\n";
  WriteHostFile(HostPath("TMP/X.TXT"), original);
  fs::create_hard_link(HostPath("TMP/X.TXT"), HostPath("TMP/HARD.TXT"));
  fs::create_symlink(HostPath("TMP/X.TXT"), HostPath("TMP/SOFT.TXT"));
  fs::create_directory_symlink(HostPath("TMP"), HostPath("TMP/ANSI"));
  OpenChannel(Bytes("c:\\tmp\\x.txt"), 1, ChannelMode::Input);
  for (const char* other : {"c:\\tmp\\hard.txt", "c:\\tmp\\soft.txt", "c:\\tmp\\ansi\\x.txt",
                            "c:\\tmp\\ansi\\ansi\\hard.txt"}) {
    EXPECT_EQ(RaisedError([&] { OpenChannel(Bytes(other), 2, ChannelMode::Output); }),
              kFileAlreadyOpen)
        << other;
    EXPECT_EQ(RaisedError([&] { DeleteFile(Bytes(other)); }), kFileAlreadyOpen) << other;
  }
  EXPECT_EQ(RaisedError([] { AtEnd(2); }), kBadFileNameOrNumber);
  EXPECT_EQ(std::string(ReadLine(1).View()), "original");
  EXPECT_EQ(ReadHostFile(HostPath("TMP/X.TXT")), original);
  EXPECT_TRUE(fs::exists(HostPath("TMP/HARD.TXT")));
  // Reading it under another name is allowed. Written under one of its
  // names, that name is a new file, and the others keep their bytes; a file
  // open for Output is recognised under its other names too.
  OpenChannel(Bytes("c:\\tmp\\hard.txt"), 2, ChannelMode::Input);
  CloseChannels({1, 2});
  OpenChannel(Bytes("c:\\tmp\\hard.txt"), 2, ChannelMode::Output);
  EXPECT_EQ(
      RaisedError([] { OpenChannel(Bytes("c:\\tmp\\ansi\\hard.txt"), 3, ChannelMode::Output); }),
      kFileAlreadyOpen);
  WriteLine(2, Bytes("neu"));
  CloseChannels({2});
  EXPECT_EQ(ReadHostFile(HostPath("TMP/HARD.TXT")), "neu\r\n");
  EXPECT_EQ(ReadHostFile(HostPath("TMP/X.TXT")), original);
  EXPECT_EQ(ReadHostFile(HostPath("TMP/SOFT.TXT")), original);
  // So is a new file that the Output channel made.
  OpenChannel(Bytes("c:\\tmp\\fresh.txt"), 2, ChannelMode::Output);
  EXPECT_EQ(
      RaisedError([] { OpenChannel(Bytes("c:\\tmp\\ansi\\fresh.txt"), 3, ChannelMode::Output); }),
      kFileAlreadyOpen);
  EXPECT_EQ(RaisedError([] { DeleteFile(Bytes("c:\\tmp\\ansi\\fresh.txt")); }), kFileAlreadyOpen);
  CloseChannels({2});
  EXPECT_EQ(ReadHostFile(HostPath("TMP/FRESH.TXT")), "");
}

TEST_F(TextChannelTest, OperationsMustFitTheChannel) {
  WriteHostFile(HostPath("TMP/IN.TXT"), "");
  OpenChannel(Bytes("c:\\tmp\\in.txt"), 1, ChannelMode::Input);
  OpenChannel(Bytes("c:\\tmp\\out.txt"), 2, ChannelMode::Output);
  struct Case {
    const char* what;
    std::function<void()> call;
    uint16_t error;
  };
  const std::vector<Case> cases = {
      {"AtEnd on Output", [] { AtEnd(2); }, kBadFileMode},
      {"ReadLine on Output", [] { ReadLine(2); }, kInputPastEnd},
      {"WriteLine on Input", [] { WriteLine(1, Bytes("x")); }, kBadFileMode},
      {"ReadLine at the end", [] { ReadLine(1); }, kInputPastEnd},
      {"AtEnd closed", [] { AtEnd(4); }, kBadFileNameOrNumber},
      {"ReadLine closed", [] { ReadLine(4); }, kBadFileNameOrNumber},
      {"WriteLine closed", [] { WriteLine(4, Bytes("x")); }, kBadFileNameOrNumber},
      {"AtEnd 0", [] { AtEnd(0); }, kBadFileNameOrNumber},
      {"ReadLine 256", [] { ReadLine(256); }, kBadFileNameOrNumber},
      {"WriteLine -1", [] { WriteLine(-1, Bytes("x")); }, kBadFileNameOrNumber},
      {"ReadBytes on Output", [] { ReadBytes(2); }, kBadFileMode},
      {"WriteBytes on Input", [] { WriteBytes(1, "x"); }, kBadFileMode},
      {"ReadBytes closed", [] { ReadBytes(4); }, kBadFileNameOrNumber},
      {"WriteBytes closed", [] { WriteBytes(4, "x"); }, kBadFileNameOrNumber},
  };
  for (const Case& c : cases) EXPECT_EQ(RaisedError(c.call), c.error) << c.what;
  // Neither channel was harmed.
  EXPECT_TRUE(AtEnd(1));
  WriteLine(2, Bytes("still"));
  CloseChannels({1, 2});
  EXPECT_EQ(ReadHostFile(HostPath("TMP/OUT.TXT")), "still\r\n");
}

// A named pipe whose writer is there and silent, or not there yet: the read,
// or the open that waits for the writer, ends at a stop signal.
TEST_F(TextChannelTest, AStopSignalEndsAReadThatWaits) {
  ASSERT_EQ(mkfifo(HostPath("TMP/PIPE.TXT").c_str(), 0644), 0);
  // In a fresh process of its own: the signal stays recorded for the process,
  // and other tests may have left the stop sequence marked as running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool writerThere : {true, false}) {
    SCOPED_TRACE(writerThere ? "a silent writer" : "no writer yet");
    EXPECT_EXIT(
        {
          alarm(10);  // a wait that is never given up ends the child by SIGALRM
          platform::InstallStopSignals();
          // A line begun and not ended: the read waits for its end.
          const int writer =
              writerThere ? open(HostPath("TMP/PIPE.TXT").c_str(), O_RDWR | O_CLOEXEC) : 0;
          if (writerThere && write(writer, "x", 1) != 1) _exit(3);
          if (fork() == 0) {
            usleep(200000);
            kill(getppid(), SIGTERM);
            _exit(0);
          }
          // The child's own drive goes with it: _exit runs no destructor.
          const auto leave = [&](int code) {
            std::filesystem::remove_all(drive_.Root());
            _exit(code);
          };
          try {
            OpenChannel(Bytes("c:\\tmp\\pipe.txt"), 1, ChannelMode::Input);
            ReadLine(1);
          } catch (const SignalStop& stop) {
            leave(stop.signal == SIGTERM && writer >= 0 ? 42 : 1);
          }
          leave(2);
        },
        ::testing::ExitedWithCode(42), "");
  }
}

TEST_F(TextChannelTest, DeletingMatchesDosNames) {
  struct Case {
    std::string pattern;
    std::vector<std::string> remaining;
  };
  const std::vector<std::string> files = {"a.txt", "ab.txt", "abc.txt", "b.txt",
                                          "a",     "ab",     "a.tmp",   "long file.txt"};
  const std::vector<Case> cases = {
      {"c:\\tmp\\A.TXT", {"a", "a.tmp", "ab", "ab.txt", "abc.txt", "b.txt", "long file.txt"}},
      {"c:\\tmp\\*.txt", {"a", "a.tmp", "ab"}},
      {"c:\\tmp\\*.*", {}},
      {"c:\\tmp\\*", {"a.tmp", "a.txt", "ab.txt", "abc.txt", "b.txt", "long file.txt"}},
      {"c:\\tmp\\a?.txt", {"a", "a.tmp", "ab", "abc.txt", "b.txt", "long file.txt"}},
      {"c:\\tmp\\?.*", {"ab", "ab.txt", "abc.txt", "long file.txt"}},
      {"c:\\tmp\\a*.t?p", {"a", "a.txt", "ab", "ab.txt", "abc.txt", "b.txt", "long file.txt"}},
      {"c:\\tmp\\longfi~1.txt", {"a", "a.tmp", "a.txt", "ab", "ab.txt", "abc.txt", "b.txt"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(HostPath("TMP"));
    fs::create_directory(HostPath("TMP"));
    for (const std::string& name : files) WriteHostFile(HostPath("TMP/" + name), "x");
    EXPECT_EQ(RaisedError([&] { DeleteFile(Bytes(c.pattern)); }), 0) << c.pattern;
    EXPECT_EQ(testing::HostEntries(HostPath("TMP")), c.remaining) << c.pattern;
  }
}

TEST_F(TextChannelTest, DeletingPassesOverHiddenFilesAndDirectories) {
  WriteHostFile(HostPath("TMP/.hidden.tmp"), "x");
  fs::create_directory(HostPath("TMP/SUB.TMP"));
  WriteHostFile(HostPath("TMP/LIST.TMP"), "x");
  DeleteFile(Bytes("c:\\tmp\\*.tmp"));
  EXPECT_TRUE(fs::exists(HostPath("TMP/.hidden.tmp")));
  EXPECT_TRUE(fs::is_directory(HostPath("TMP/SUB.TMP")));
  EXPECT_FALSE(fs::exists(HostPath("TMP/LIST.TMP")));
  // Nothing left to match: hidden files and directories do not count.
  EXPECT_EQ(RaisedError([] { DeleteFile(Bytes("c:\\tmp\\*.tmp")); }), kFileNotFound);
}

TEST_F(TextChannelTest, DeletingRefusesWithItsErrors) {
  WriteHostFile(HostPath("TMP/LOCKED.TXT"), "x", 0444);
  WriteHostFile(HostPath("TMP/OPEN.TXT"), "x");
  WriteHostFile(HostPath("TMP/A1.TXT"), "x");
  OpenChannel(Bytes("c:\\tmp\\open.txt"), 3, ChannelMode::Input);
  struct Case {
    std::string name;
    uint16_t error;
  };
  const std::vector<Case> cases = {
      {"c:\\tmp\\none.txt", kFileNotFound},
      {"c:\\nodir\\x.txt", kFileNotFound},
      {"c:\\tmp\\a1.txt\\x", kFileNotFound},
      {"c:\\", kFileNotFound},
      {"c:\\tmp", kFileNotFound},
      {"c:\\tmp\\a|b", kBadFileName},
      {"e:\\tmp\\x.txt", kDeviceUnavailable},
      {"c:\\tmp\\OPEN.txt", kFileAlreadyOpen},
      {"c:\\tmp\\locked.txt", kPathFileAccessError},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RaisedError([&] { DeleteFile(Bytes(c.name)); }), c.error) << c.name;
  EXPECT_TRUE(fs::exists(HostPath("TMP/LOCKED.TXT")));
  EXPECT_TRUE(fs::exists(HostPath("TMP/OPEN.TXT")));
  EXPECT_EQ(std::string(ReadLine(3).View()), "x");
  CloseChannels({3});
  DeleteFile(Bytes("c:\\tmp\\open.txt"));
  EXPECT_FALSE(fs::exists(HostPath("TMP/OPEN.TXT")));
}

TEST_F(TextChannelTest, ALineReadWithoutLineFeedsIsTheLineReadLessItsLineFeeds) {
  // Random files of the bytes the line rules know, in UTF-16-like runs and
  // lines that cross the host block: each line read into one string without
  // its LF bytes equals the line read whole with them removed.
  std::mt19937 random(20240612);
  const std::string alphabet = "A\0\n\r\x1A"s;
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 140000)(random);
    while (bytes.size() < size) {
      const char byte = alphabet[std::uniform_int_distribution<std::size_t>(0, 4)(random)];
      bytes += round % 2 == 0 ? std::string{byte, '\0'} : std::string{byte};
    }
    WriteHostFile(HostPath("TMP/CASE.TXT"), bytes);
    for (const EndMark endMark : {EndMark::Honoured, EndMark::Ignored}) {
      OpenChannel(Bytes("c:\\tmp\\case.txt"), 1, ChannelMode::Input, endMark);
      OpenChannel(Bytes("c:\\tmp\\case.txt"), 2, ChannelMode::Input, endMark);
      ByteString line(std::string(100, 'o'));  // an old value to replace
      while (!AtEnd(1)) {
        std::string whole(ReadLine(1).View());
        std::erase(whole, '\n');
        ASSERT_FALSE(AtEnd(2));
        ReadLineInto(2, line, LineFeeds::Removed);
        ASSERT_EQ(line.View(), whole);
      }
      EXPECT_TRUE(AtEnd(2));
      CloseChannels({1, 2});
    }
  }
}

TEST_F(TextChannelTest, ALineReadWithoutLineFeedsMeetsTheLimitsWithThem) {
  // The LF bytes count for the longest string and for the string space, as
  // they do in the line read before they are removed.
  const std::size_t before = StringSpaceUsed();
  struct Case {
    std::size_t others, lineFeeds;  // bytes of the line, LF bytes among them
    std::size_t room;               // string space left beside the old value
    uint16_t error;
  };
  for (const Case& c : {Case{32000, 767, 32767, 0}, Case{32000, 768, 32767, kIllegalFunctionCall},
                        Case{30000, 1000, 31000, 0}, Case{30000, 1001, 31000, kOutOfStringSpace}}) {
    // An old value of 32,000 bytes is held while the line is read.
    ByteString line(std::string(32000, 'o'));
    const ByteString other(std::string(kStringSpaceCapacity - StringSpaceUsed() - c.room, 'x'));
    WriteHostFile(HostPath("TMP/LONG.TXT"),
                  std::string(c.lineFeeds, '\n') + std::string(c.others, 'a') + "\r\n");
    OpenChannel(Bytes("c:\\tmp\\long.txt"), 1, ChannelMode::Input);
    EXPECT_EQ(RaisedError([&] { ReadLineInto(1, line, LineFeeds::Removed); }), c.error)
        << c.others << " + " << c.lineFeeds;
    if (c.error == 0) {
      EXPECT_EQ(line.View(), std::string(c.others, 'a'));
      EXPECT_EQ(StringSpaceUsed(), before + c.others + other.View().size());
    } else {
      EXPECT_EQ(Length(line), 32000);  // the old value is kept
    }
    CloseChannels({1});
  }
}

TEST_F(TextChannelTest, AShortLineOfUtf16TextTakesSpaceForItsLineFeed) {
  // The row "BC" of UTF-16 text, read without LF bytes while the old value
  // "A" is held: as read it is three bytes, the LF left by the line end before
  // and the two characters.
  std::string text = "A\0\r\0\n\0B\0C\0\r\0\n\0"s;
  for (int row = 0; row < 20; ++row) text += "D\0\r\0\n\0"s;
  WriteHostFile(HostPath("TMP/ROWS.TXT"), text);
  for (const auto& [room, error] :
       {std::pair<std::size_t, uint16_t>{3, 0}, {2, kOutOfStringSpace}}) {
    OpenChannel(Bytes("c:\\tmp\\rows.txt"), 1, ChannelMode::Input, EndMark::Ignored);
    ByteString line;
    ReadLineInto(1, line, LineFeeds::Removed);
    ASSERT_EQ(line.View(), "A");
    // The rest of the string space held, in strings of at most 30,000 bytes.
    std::vector<ByteString> others;
    while (StringSpaceUsed() + room < kStringSpaceCapacity) {
      others.emplace_back(std::string(
          std::min<std::size_t>(30000, kStringSpaceCapacity - StringSpaceUsed() - room), 'x'));
    }
    EXPECT_EQ(RaisedError([&] { ReadLineInto(1, line, LineFeeds::Removed); }), error) << room;
    EXPECT_EQ(line.View(), error == 0 ? "BC" : "A");
    CloseChannels({1});
  }
}

// A name without wildcards is looked up alone; a pattern goes through the
// directory. Each entry meets the same rule both ways: the same error, and
// the entry deleted or kept alike.
TEST_F(TextChannelTest, DeletingByNameOrByPatternTakesTheSameEntries) {
  struct Case {
    std::string what;
    std::function<void()> make;  ///< in an empty TMP
    std::string name;
    std::string pattern;
    uint16_t error;
    std::vector<std::string> remaining;
  };
  const auto file = [this](const std::string& name, fs::perms mode = fs::perms::owner_all) {
    return [=, this] {
      WriteHostFile(HostPath("TMP/" + name), "x");
      fs::permissions(HostPath("TMP/" + name), mode);
    };
  };
  const auto open = [this](const std::string& name, const std::string& other) {
    return [=, this] {
      WriteHostFile(HostPath("TMP/" + name), "x");
      if (!other.empty()) fs::create_hard_link(HostPath("TMP/" + name), HostPath("TMP/" + other));
      OpenChannel(Bytes("c:\\tmp\\" + name), 4, ChannelMode::Input);
    };
  };
  const std::vector<Case> cases = {
      {"a file", file("plain.txt"), "c:\\tmp\\plain.txt", "c:\\tmp\\plai?.txt", 0, {}},
      {"padding blanks", file("ab.txt"), "c:\\tmp\\ab .txt", "c:\\tmp\\ab .t?t", 0, {}},
      {"an alias",
       file("long file name.txt"),
       "c:\\tmp\\longfi~1.txt",
       "c:\\tmp\\longfi~?.txt",
       0,
       {}},
      {"a hidden file",
       file(".hidden.txt"),
       "c:\\tmp\\hidden~1.txt",
       "c:\\tmp\\hidden~?.txt",
       kFileNotFound,
       {".hidden.txt"}},
      {"a directory",
       [this] { fs::create_directory(HostPath("TMP/sub.txt")); },
       "c:\\tmp\\sub.txt",
       "c:\\tmp\\sub.tx?",
       kFileNotFound,
       {"sub.txt"}},
      {"a link to a directory",
       [this] {
         fs::create_directory(HostPath("TMP/sub"));
         fs::create_directory_symlink(HostPath("TMP/sub"), HostPath("TMP/link.txt"));
       },
       "c:\\tmp\\link.txt",
       "c:\\tmp\\link.tx?",
       kFileNotFound,
       {"link.txt", "sub"}},
      {"a dangling link",
       [this] { fs::create_symlink(HostPath("TMP/nowhere"), HostPath("TMP/gone.txt")); },
       "c:\\tmp\\gone.txt",
       "c:\\tmp\\gone.tx?",
       kFileNotFound,
       {"gone.txt"}},
      {"a read-only file",
       file("locked.txt", fs::perms::owner_read),
       "c:\\tmp\\locked.txt",
       "c:\\tmp\\locked.tx?",
       kPathFileAccessError,
       {"locked.txt"}},
      {"an open file",
       open("open.txt", ""),
       "c:\\tmp\\open.txt",
       "c:\\tmp\\open.tx?",
       kFileAlreadyOpen,
       {"open.txt"}},
      {"an open file under another name",
       open("open.txt", "hard.txt"),
       "c:\\tmp\\hard.txt",
       "c:\\tmp\\hard.tx?",
       kFileAlreadyOpen,
       {"hard.txt", "open.txt"}},
      {"no such file",
       file("other.txt"),
       "c:\\tmp\\none.txt",
       "c:\\tmp\\non?.txt",
       kFileNotFound,
       {"other.txt"}},
      {"no such directory",
       file("other.txt"),
       "c:\\tmp\\nodir\\x.txt",
       "c:\\tmp\\nodir\\x.tx?",
       kFileNotFound,
       {"other.txt"}},
      {"a file as directory",
       file("other.txt"),
       "c:\\tmp\\other.txt\\x.txt",
       "c:\\tmp\\other.txt\\x.tx?",
       kFileNotFound,
       {"other.txt"}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : {c.name, c.pattern}) {
      SCOPED_TRACE(c.what + ": " + name);
      fs::remove_all(HostPath("TMP"));
      fs::create_directory(HostPath("TMP"));
      c.make();
      EXPECT_EQ(RaisedError([&] { DeleteFile(Bytes(name)); }), c.error);
      EXPECT_EQ(testing::HostEntries(HostPath("TMP")), c.remaining);
      CloseChannels({});
    }
  }
}

}  // namespace
}  // namespace kal
