// kalmiron --convert against a real pass: the same files, the same bytes, the
// same error as the exit status; and what scripts see of it on standard error.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace {

namespace fs = std::filesystem;
using kal::testing::Hex;
using kal::testing::ReadHostFile;
using kal::testing::RunBinary;
using kal::testing::RunResult;
using kal::testing::TempDirectory;
using kal::testing::Utf16;
using kal::testing::WriteHostFile;

class ConvertFilter : public ::testing::Test {
 protected:
  // One pass over the drive, Escape to leave.
  RunResult Pass() {
    return RunBinary(kal::testing::kProgram, {}, {{"KALMIRON_DRIVE_C", drive_.Root()}}, "\x1b");
  }
  RunResult Filter(const std::vector<std::string>& files, const std::string& input = "") {
    std::vector<std::string> arguments{"--convert"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    // A drive that does not exist: the filter must not need one.
    return RunBinary(kal::testing::kProgram, arguments,
                     {{"KALMIRON_DRIVE_C", drive_.Path("missing")}}, input);
  }
  std::string InTmp(const std::string& name) const { return drive_.Root() + "/TMP/" + name; }

  TempDirectory drive_;
};

// A line of `n` characters of UTF-16 text (the mark and CR LF around it).
std::string LongLine(std::size_t n) { return Utf16(std::string(n, 'x') + "\r\n"); }

TEST_F(ConvertFilter, GivesThePassesBytesAndErrorForEachFile) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"little-endian text", Utf16("Gr\xFC\xDF"
                                   "e\r\naus\r\nder Datei\r\n")},
      {"big-endian text", Utf16("Hi\r\n!\r\n", true)},
      {"no final line end", Hex("FF FE 48 00 69 00 0D 00 0A 00 21 00")},
      {"a CR at the very end", Hex("FF FE 41 00 0D 00")},
      {"a CR byte at the very end", Hex("FF FE 41 00 0D")},
      {"the end mark inside a character", Hex("FF FE 41 00 1A 20 42 00 0D 00 0A 00 43 00")},
      {"a first byte 1A", Hex("1A 41 0D 0A")},
      {"an odd number of bytes", Hex("FF FE 41 00 42")},
      {"a CR inside a character", Hex("FF FE 41 00 0D 01 42 00 0D 00 0A 00")},
      {"LF before the CR", Hex("FF FE 41 0A 0D 00 0A 00 42 00 0D 00 0A 00")},
      {"only the mark", Hex("FF FE")},
      {"one byte line", Hex("FF 0D 0A")},
      {"an empty file", ""},
      {"single-byte text with LF ends", "Hi\n!\n"},
      {"a line at the string limit", LongLine(32767)},
      {"a line past the string limit", LongLine(32768)},
      {"a line of 100,000 bytes without CR", std::string(100000, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drive_.Root() + "/TMP");
    fs::create_directories(drive_.Root() + "/TMP");
    WriteHostFile(InTmp("IN.TXT"), c.bytes);
    const RunResult pass = Pass();
    const RunResult filter = Filter({InTmp("IN.TXT")});
    EXPECT_EQ(filter.out, ReadHostFile(InTmp("ANSI/IN.TXT")).value_or("(none)"));
    EXPECT_EQ(filter.status, pass.status);
    // Standard input gives the same.
    const RunResult piped = Filter({}, c.bytes);
    EXPECT_EQ(piped.out, filter.out);
    EXPECT_EQ(piped.status, filter.status);
  }
}

TEST_F(ConvertFilter, FilesFollowOneAnotherAndAMissingOneEndsWith53) {
  fs::create_directories(drive_.Root() + "/TMP");
  WriteHostFile(InTmp("A.TXT"), Utf16("eins\r\n"));
  WriteHostFile(InTmp("B.TXT"), Utf16("zwei\r\n", true));
  const RunResult both = Filter({InTmp("A.TXT"), "-", InTmp("B.TXT")}, Utf16("drei"));
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out, "eins\r\n\r\ndrei\r\nzwei\r\n\r\n");
  EXPECT_EQ(both.err, "");

  const RunResult missing = Filter({InTmp("A.TXT"), drive_.Path("gone.txt"), InTmp("B.TXT")});
  EXPECT_EQ(missing.status, 53);
  EXPECT_EQ(missing.out, "eins\r\n\r\n");
  EXPECT_EQ(missing.err,
            "kalmiron: " + drive_.Path("gone.txt") + ": no such file (run-time error 53)\n");

  const RunResult directory = Filter({drive_.Root()});
  EXPECT_EQ(directory.status, 75);
  EXPECT_NE(directory.err.find(drive_.Root()), std::string::npos) << directory.err;
}

TEST_F(ConvertFilter, StandardOutputThatGoesAwayOrFillsUpEndsIt) {
  fs::create_directories(drive_.Root() + "/TMP");
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "Eine Zeile Text, die sich wiederholt\r\n";
  WriteHostFile(InTmp("A.TXT"), Utf16(text));
  const std::string command =
      kal::testing::ShellQuoted(kal::testing::kProgram) + " --convert " + InTmp("A.TXT");
  // A full device, and a file-size limit, which is a full disk too.
  for (const std::string& filled : {command + " > /dev/full", "prlimit --fsize=4096 -- " + command +
                                                                  " > " + drive_.Root() + "/OUT"}) {
    SCOPED_TRACE(filled);
    const RunResult full = RunBinary("/bin/sh", {"-c", filled}, {});
    EXPECT_EQ(full.status, 61);
    EXPECT_NE(full.err.find("run-time error 61"), std::string::npos) << full.err;
  }
  kal::testing::StartOptions closed;
  closed.closedOutputPipe = true;
  const RunResult gone = kal::testing::StartedBinary(kal::testing::kProgram,
                                                     {"--convert", InTmp("A.TXT")}, {}, "", closed)
                             .Wait();
  EXPECT_EQ(gone.status, 141);
  EXPECT_EQ(gone.err, "");
}

TEST_F(ConvertFilter, TextThatDidNotConvertAsExpectedIsToldPerFileByPassAndFilter) {
  fs::create_directories(drive_.Root() + "/TMP");
  const std::string euro =
      Hex("FF FE") + Utf16("a\r\nb\r\nc\r\n").substr(2) + Hex("41 00 AC 20 0D 00 0A 00 AC 20");
  WriteHostFile(InTmp("EURO.TXT"), euro);
  WriteHostFile(InTmp("JOINED.TXT"), Utf16("a\nb\n"));
  WriteHostFile(InTmp("PLAIN.TXT"), "schon ANSI\r\n");
  WriteHostFile(InTmp("CLEAN.TXT"), Utf16("sauber\r\n"));
  const std::string euroLine =
      ": 2 characters beyond U+00FF came out as other bytes, the first U+20AC in line 4 "
      "(--windows-1252 writes them as Windows does)\n";
  const std::string joinedLine =
      ": lines ending in LF without CR were joined (--windows-1252 keeps such lines)\n";
  const std::string plainLine = ": not UTF-16 text, copied as it is less its NUL and LF bytes\n";

  const RunResult pass = Pass();
  EXPECT_EQ(pass.status, 0);
  // In the order of the pass, which is the listing's.
  EXPECT_EQ(pass.err, "kalmiron: C:\\TMP\\EURO.TXT" + euroLine + "kalmiron: C:\\TMP\\JOINED.TXT" +
                          joinedLine + "kalmiron: C:\\TMP\\PLAIN.TXT" + plainLine);

  const RunResult filter =
      Filter({InTmp("CLEAN.TXT"), InTmp("PLAIN.TXT"), "-", InTmp("EURO.TXT")}, Utf16("a\nb\n"));
  EXPECT_EQ(filter.status, 0);
  EXPECT_EQ(filter.err, "kalmiron: " + InTmp("PLAIN.TXT") + plainLine + "kalmiron: standard input" +
                            joinedLine + "kalmiron: " + InTmp("EURO.TXT") + euroLine);
}

}  // namespace
