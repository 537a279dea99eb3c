// ConvertFile against its steps: random files are converted by the program's
// ConvertFile and by a plain conversion written here step by step with the
// string operations and the replacement routine, each in a child process of
// its own from the same start. Every byte must be the same: the output files,
// standard output, the screen model, the line count, and the error raised
// with its place.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "conversion/replace_all.h"
#include "platform/drive/drive.h"
#include "runtime/runtime_error.h"
#include "runtime/text_channel.h"
#include "screen/screen.h"
#include "tests/raised_error.h"
#include "tests/test_support.h"

namespace kal {
namespace {

using testing::ReadHostFile;
using testing::TempDirectory;
using testing::TempDrive;
using testing::WriteHostFile;

// The step-by-step conversion's line; like the program's, it keeps its last
// value from one file to the next.
ByteString StepLine;

// Removes every byte `code` from the line, with a pattern and a replacement
// built just before the call and released after it.
void RemoveFromStepLine(int code) {
  const ByteString pattern = CharString(code);
  const ByteString replacement;
  ReplaceAll(StepLine, pattern, replacement);
}

void CleanAndWriteStepLine() {
  RemoveFromStepLine(0);
  RemoveFromStepLine(10);
  WriteLine(2, StepLine);
}

// One file converted by the steps, with the input read without its end mark
// as the program reads it.
void ConvertFileByTheSteps(const ByteString& name) {
  OpenChannel(Concat(ByteString("C:\\tmp\\"), name), 1, ChannelMode::Input, EndMark::Ignored);
  OpenChannel(Concat(ByteString("C:\\tmp\\ANSI\\"), name), 2, ChannelMode::Output);
  if (!AtEnd(1)) {
    StepLine = ReadLine(1);
    LineCount = 1;
    if (Length(StepLine) >= 2) {
      const ByteString firstTwo = LeftPart(StepLine, 2);
      if (Equals(firstTwo, Concat(CharString(255), CharString(254))) ||
          Equals(firstTwo, Concat(CharString(254), CharString(255)))) {
        StepLine = RightPart(StepLine, Length(StepLine) - 2);
      }
    }
    CleanAndWriteStepLine();
    while (!AtEnd(1)) {
      StepLine = ReadLine(1);
      LineCount = static_cast<int32_t>(static_cast<uint32_t>(LineCount) + 1u);
      SetPosition(16, 28);
      WriteInt32(LineCount, ItemEnd::Closed);
      CleanAndWriteStepLine();
    }
  }
  CloseChannels({1, 2});
}

using Converter = void (*)(const ByteString&);

// One run: input files converted in order as the main loop converts them.
struct Case {
  std::vector<std::string> files;  // C:\TMP\F1.TXT, F2.TXT, ...
  std::size_t held = 0;            // bytes of other strings held meanwhile
  std::optional<rlim_t> fileSizeLimit;
};

// Everything a run leaves that anybody could see.
struct Outcome {
  std::vector<std::optional<std::string>> outputs;
  std::string transcript;  // standard output
  std::string screen;      // the model's cells, position, colours and cursor
  int32_t lineCount = 0;
  uint16_t error = 0;
  std::string place;  // file and line of the failing call
};

std::string FileName(std::size_t index) { return "F" + std::to_string(index + 1) + ".TXT"; }

std::string ScreenState() {
  const ScreenModel& model = TheScreen();
  std::string state;
  for (const ScreenCell& cell : CellsOnScreen()) {
    state += static_cast<char>(cell.code);
    state += static_cast<char>(cell.attribute);
  }
  std::ostringstream rest;
  rest << model.row << ' ' << model.column << ' ' << model.foreground << ' ' << model.background
       << ' ' << model.cursorShown;
  return state + rest.str();
}

// The child's side: converts the files as the main loop does (the name at
// row 14, the count field blanked) and, after an error, closes the channels
// as the stop does. Writes the line count, the error and its place, and the
// screen to `report`; standard output is the transcript.
[[noreturn]] void RunChild(Converter convert, const Case& c, const std::string& report) {
  std::signal(SIGXFSZ, SIG_IGN);
  StartScreen(false);
  const ByteString held(std::string(c.held, 'h'));
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit unlimited = limit;
  if (c.fileSizeLimit) {
    limit.rlim_cur = *c.fileSizeLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  uint16_t error = 0;
  std::string place;
  try {
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const ByteString name(FileName(i));
      SetPosition(14, 29);
      WriteText(name, ItemEnd::Closed);
      SetPosition(16, 28);
      WriteBlanks(10);
      convert(name);
    }
  } catch (const RunTimeError& raised) {
    error = raised.code;
    place = std::string(raised.site.file_name()) + ":" + std::to_string(raised.site.line());
    while (testing::RaisedError(CloseChannelsForStop) != 0) {
    }
  } catch (...) {
    _exit(3);
  }
  setrlimit(RLIMIT_FSIZE, &unlimited);
  CloseScreen();
  std::ofstream(report, std::ios::binary) << LineCount << ' ' << error << ' ' << place << '\n'
                                          << ScreenState();
  _exit(0);
}

Outcome RunConversion(Converter convert, const Case& c, const TempDrive& drive) {
  for (std::size_t i = 0; i < c.files.size(); ++i)
    WriteHostFile(drive.Path("TMP/" + FileName(i)), c.files[i]);
  const TempDirectory scratch;
  const std::string report = scratch.Path("report");
  int transcript[2];
  if (pipe(transcript) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    dup2(transcript[1], STDOUT_FILENO);
    close(transcript[0]);
    close(transcript[1]);
    RunChild(convert, c, report);
  }
  close(transcript[1]);
  Outcome outcome;
  char buffer[65536];
  for (ssize_t n; (n = read(transcript[0], buffer, sizeof buffer)) > 0;)
    outcome.transcript.append(buffer, static_cast<std::size_t>(n));
  close(transcript[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

  std::istringstream in(ReadHostFile(report).value_or(""));
  in >> outcome.lineCount >> outcome.error;
  in.get();
  std::getline(in, outcome.place);
  outcome.screen.assign(std::istreambuf_iterator<char>(in), {});
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const std::string output = drive.Path("TMP/ANSI/" + FileName(i));
    outcome.outputs.push_back(ReadHostFile(output));
    std::filesystem::remove(output);
  }
  return outcome;
}

// Where two byte strings first differ, with a few bytes of each from there;
// empty when they are equal.
std::string Difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "differ at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size()) + ": " + ::testing::PrintToString(a.substr(at, 16)) + " and " +
         ::testing::PrintToString(b.substr(at, 16));
}

std::string Difference(const std::vector<std::optional<std::string>>& a,
                       const std::vector<std::optional<std::string>>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i].has_value() != b[i].has_value()) return FileName(i) + " exists in one run only";
    if (a[i] && *a[i] != *b[i]) return FileName(i) + ": " + Difference(*a[i], *b[i]);
  }
  return a.size() == b.size() ? "" : "different numbers of files";
}

// The operations called on the line of a place, read from its source file;
// ReadLineInto counts as the ReadLine it stands for.
std::set<std::string> OperationsAt(const std::string& place) {
  static const std::set<std::string> kOperations = {
      "OpenChannel",   "AtEnd",       "ReadLine",   "ReadLineInto", "WriteLine",
      "CloseChannels", "Concat",      "CharString", "LeftPart",     "RightPart",
      "ReplaceAll",    "SetPosition", "WriteInt32"};
  const std::size_t colon = place.rfind(':');
  std::ifstream source(place.substr(0, colon));
  std::string text;
  for (int line = std::stoi(place.substr(colon + 1)); line > 0; --line) std::getline(source, text);
  std::set<std::string> operations;
  static const std::regex kCall("([A-Z][A-Za-z0-9]*)\\(");
  for (std::sregex_iterator it(text.begin(), text.end(), kCall), end; it != end; ++it) {
    const std::string name = (*it)[1];
    if (kOperations.contains(name)) operations.insert(name == "ReadLineInto" ? "ReadLine" : name);
  }
  return operations;
}

// Random inputs of three kinds: UTF-16 text with characters whose bytes are
// the ones the line rules know; random bytes, many of them CR, LF, NUL, 0x1A
// and the mark's; and lines about as long as the longest string.
class RandomInput {
 public:
  explicit RandomInput(uint32_t seed) : random_(seed) {}

  std::string File() {
    switch (Below(10)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return Utf16Text();
      case 4:
      case 5:
      case 6:
      case 7:
        return Bytes(Below(3) == 0 ? Below(140000) : Below(3000));
      default:
        return LongLines();
    }
  }

  // A number from 0 to n - 1 (n at most 2^32) from the engine's raw output,
  // whose sequence the standard fixes; the standard library's distributions
  // map it differently from one library to the next, and the same seed
  // must give the same cases everywhere.
  std::size_t Below(std::size_t n) {
    return static_cast<std::size_t>((static_cast<uint64_t>(random_()) * n) >> 32);
  }

 private:
  std::string Utf16Text() {
    const bool bigEndian = Below(2) == 0;
    std::string bytes;
    if (Below(4) != 0) bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const auto put = [&](char16_t unit) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    };
    static const char16_t kOdd[] = {0x010D, 0x0A41, 0x201A, 0x0100, 0x1A00, 0x0D0A, 0xFEFF, 0xFFFE};
    for (std::size_t line = 0, lines = 1 + Below(60); line < lines; ++line) {
      const std::size_t length = Below(20) == 0 ? Below(40000) : Below(100);
      for (std::size_t i = 0; i < length; ++i)
        put(Below(30) == 0 ? kOdd[Below(std::size(kOdd))]
                           : static_cast<char16_t>(0x20 + Below(224)));
      switch (Below(8)) {
        case 0:
          put(u'\n');
          break;
        case 1:
          put(u'\r');
          break;
        case 2:
          break;
        default:
          put(u'\r');
          put(u'\n');
      }
    }
    return bytes;
  }

  std::string Bytes(std::size_t size) {
    static const std::string kAlphabet =
        std::string("\0\0\0\n\n\n\r\r\r\x1A\xFF\xFE\x80", 13) + "AAAAB";
    // Often a start that holds a byte-order mark among other bytes.
    static const std::string kStarts[] = {
        "\xFF\xFE", "\xFE\xFF",  "\n\xFF\xFE", "\xFF\n\xFE", std::string("\0\xFE\0\xFF", 4),
        "\xFF",     "\r\xFF\xFE"};
    std::string bytes = Below(2) == 0 ? kStarts[Below(std::size(kStarts))] : "";
    while (bytes.size() < size) {
      // Now and then a long stretch without a line end.
      if (Below(200) == 0) {
        bytes += std::string(Below(40000), 'L');
      } else {
        bytes += kAlphabet[Below(kAlphabet.size())];
      }
    }
    return bytes;
  }

  std::string LongLines() {
    std::string bytes = Below(2) == 0 ? "\xFF\xFE" : "";
    for (std::size_t line = 0, lines = 1 + Below(4); line < lines; ++line) {
      std::string text(32700 + Below(100), 'x');
      for (std::size_t feeds = Below(40); feeds > 0; --feeds) text[Below(text.size())] = '\n';
      bytes += text + "\r\n";
    }
    return bytes;
  }

  std::mt19937 random_;
};

class ConvertFileDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(drive_.Path("TMP/ANSI"));
    platform::SetDriveRoot(drive_.Root());
    StartScreen(false);
    // Both children start with empty lines: the program's keeps the empty
    // last line of this file.
    WriteHostFile(drive_.Path("TMP/EMPTY.TXT"), "\r");
    ConvertFile(ByteString("EMPTY.TXT"));
    ASSERT_EQ(StepLine.Size(), 0);
  }

  TempDrive drive_;
};

TEST_F(ConvertFileDifferential, TheProgramLeavesWhatTheStepsLeave) {
  RandomInput input(20240613);
  std::map<std::string, std::string> programPlaceOf, stepsPlaceOf;
  std::set<uint16_t> errorsSeen;
  for (int round = 0; round < 300; ++round) {
    Case c;
    for (std::size_t files = 1 + input.Below(3); files > 0; --files)
      c.files.push_back(input.File());
    // Other strings of up to 32,000 bytes move the point where the string
    // space runs out; the program holds far fewer, and never so many that a
    // one-byte pattern built around each removal could fail to fit.
    if (input.Below(3) == 0) c.held = input.Below(32000);
    if (input.Below(8) == 0) c.fileSizeLimit = input.Below(200000);
    SCOPED_TRACE("round " + std::to_string(round));

    const Outcome program = RunConversion(ConvertFile, c, drive_);
    const Outcome steps = RunConversion(ConvertFileByTheSteps, c, drive_);
    ASSERT_EQ(program.error, steps.error);
    ASSERT_EQ(Difference(program.outputs, steps.outputs), "");
    ASSERT_EQ(Difference(program.transcript, steps.transcript), "") << "standard output";
    ASSERT_EQ(Difference(program.screen, steps.screen), "") << "screen";
    ASSERT_EQ(program.lineCount, steps.lineCount);
    errorsSeen.insert(program.error);
    if (program.error == 0) continue;
    // The same step raises it: one place of the program for each place of the
    // steps, calling the same operations.
    ASSERT_EQ(programPlaceOf.emplace(steps.place, program.place).first->second, program.place);
    ASSERT_EQ(stepsPlaceOf.emplace(program.place, steps.place).first->second, steps.place);
    ASSERT_EQ(OperationsAt(program.place), OperationsAt(steps.place)) << program.place;
    ASSERT_FALSE(OperationsAt(program.place).empty()) << program.place;
  }
  // The rounds met the line limit, the string space and a full disk (whose
  // number is the drive layer's).
  EXPECT_TRUE(errorsSeen.contains(kIllegalFunctionCall));
  EXPECT_TRUE(errorsSeen.contains(kOutOfStringSpace));
  EXPECT_EQ(errorsSeen.size(), 4u);
  std::string places;
  for (const auto& [steps, program] : programPlaceOf) places += program + "\n";
  EXPECT_GE(programPlaceOf.size(), 5u) << places;
}

}  // namespace
}  // namespace kal
