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

// Both ways of converting work from one temporary directory. A pass reads TMP there and leaves its
// results in TMP/ANSI, the filter gives them on standard output, so a test can hold one against
// the other.
class ConvertFilter : public ::testing::Test {
 protected:
  // One pass over the drive, Escape to leave.
  RunResult Pass() {
    return RunBinary(kal::testing::kProgram, {}, {{"KALMIRON_DRIVE_C", drive_.Root()}}, "\x1b");
  }
  // With no files the command line is just --convert and the program converts `input` from
  // standard input; a "-" among the files stands for standard input at that place.
  RunResult Filter(const std::vector<std::string>& files, const std::string& input = "") {
    std::vector<std::string> arguments{"--convert"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    // A drive that does not exist: the filter must not need one.
    return RunBinary(kal::testing::kProgram, arguments,
                     {{"KALMIRON_DRIVE_C", drive_.Path("missing")}}, input);
  }
  // The filter takes host paths and its messages repeat them as given, while those of a pass name
  // the same file as C:\TMP\NAME.
  std::string InTmp(const std::string& name) const { return drive_.Root() + "/TMP/" + name; }

  TempDirectory drive_;
};

// A line of `n` characters of UTF-16 text (the mark and CR LF around it).
std::string LongLine(std::size_t n) { return Utf16(std::string(n, 'x') + "\r\n"); }

TEST_F(ConvertFilter, GivesThePassesBytesAndErrorForEachFile) {
  struct Case {
    const char* what;
    std::string bytes;
    // Set where the bytes hold a code unit above U+00FF: 0D 01, for one, is U+010D in
    // little-endian order, although its first byte alone looks like a CR.
    bool beyondLatin1 = false;  // which the filter's status tells, the pass's not
  };
  // The table holds no expected output or status: the pass supplies both. The lengths 32767 and
  // 32768 stand on either side of the string limit, so an error that the pass raises there must
  // come from the filter too.
  const Case cases[] = {
      {"little-endian text", Utf16("Gr\xFC\xDF"
                                   "e\r\naus\r\nder Datei\r\n")},
      {"big-endian text", Utf16("Hi\r\n!\r\n", true)},
      {"no final line end", Hex("FF FE 48 00 69 00 0D 00 0A 00 21 00")},
      {"a CR at the very end", Hex("FF FE 41 00 0D 00")},
      {"a CR byte at the very end", Hex("FF FE 41 00 0D")},
      {"the end mark inside a character", Hex("FF FE 41 00 1A 20 42 00 0D 00 0A 00 43 00"), true},
      {"a first byte 1A", Hex("1A 41 0D 0A")},
      {"an odd number of bytes", Hex("FF FE 41 00 42")},
      {"a CR inside a character", Hex("FF FE 41 00 0D 01 42 00 0D 00 0A 00"), true},
      {"LF before the CR", Hex("FF FE 41 0A 0D 00 0A 00 42 00 0D 00 0A 00"), true},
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
    // Removing TMP takes the last case's ANSI/IN.TXT with it. Otherwise a pass that wrote nothing
    // would be compared by an old result.
    fs::remove_all(drive_.Root() + "/TMP");
    fs::create_directories(drive_.Root() + "/TMP");
    WriteHostFile(InTmp("IN.TXT"), c.bytes);
    const RunResult pass = Pass();
    const RunResult filter = Filter({InTmp("IN.TXT")});
    // The output file must exist even when the pass ends with an error: what was converted up to
    // then counts as well. A missing file reads as "(none)", which the filter's output does not
    // match.
    EXPECT_EQ(filter.out, ReadHostFile(InTmp("ANSI/IN.TXT")).value_or("(none)"));
    // The && binds before the ?:, so 3 is expected when the pass ends with 0 and the case is
    // flagged. A pass that ends with an error hands on its own number, flagged or not.
    EXPECT_EQ(filter.status, pass.status == 0 && c.beyondLatin1 ? 3 : pass.status);
    // Standard input gives the same.
    const RunResult piped = Filter({}, c.bytes);
    // Standard error is left out of this comparison, since its messages name the input, and that
    // is a path in one run and "standard input" in the other.
    EXPECT_EQ(piped.out, filter.out);
    EXPECT_EQ(piped.status, filter.status);
  }
}

TEST_F(ConvertFilter, FilesFollowOneAnotherPastThoseThatCannotBeRead) {
  fs::create_directories(drive_.Root() + "/TMP");
  WriteHostFile(InTmp("A.TXT"), Utf16("eins\r\n"));
  WriteHostFile(InTmp("B.TXT"), Utf16("zwei\r\n", true));
  // The "-" in the middle shows that standard input is read in its turn, between the two files,
  // and that each input's byte order is found afresh: B.TXT is big-endian.
  const RunResult both = Filter({InTmp("A.TXT"), "-", InTmp("B.TXT")}, Utf16("drei"));
  EXPECT_EQ(both.status, 0);
  // Each input gets one more line end after its last line: "eins\r\n" comes out as "eins\r\n\r\n",
  // and "drei", which has none, as "drei\r\n".
  EXPECT_EQ(both.out, "eins\r\n\r\ndrei\r\nzwei\r\n\r\n");
  EXPECT_EQ(both.err, "");

  const std::string gone = drive_.Path("gone.txt");
  const std::string missingLine = "kalmiron: " + gone + ": no such file (run-time error 53)\n";
  const std::string directoryLine =
      "kalmiron: " + drive_.Root() + ": is a directory (run-time error 75)\n";
  struct Case {
    std::vector<std::string> files;
    int status;  // the first failure's
    std::string out, err;
  };
  // The first two cases swap the order of the failures: 53 before 75 ends with 53, 75 before 53
  // with 75. The third shows that a name given twice is tried and reported twice.
  const Case cases[] = {
      {{InTmp("A.TXT"), gone, drive_.Root(), InTmp("B.TXT")},
       53,
       "eins\r\n\r\nzwei\r\n\r\n",
       missingLine + directoryLine},
      {{drive_.Root(), InTmp("A.TXT"), gone}, 75, "eins\r\n\r\n", directoryLine + missingLine},
      {{gone, gone}, 53, "", missingLine + missingLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.files));
    const RunResult result = Filter(c.files);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(ConvertFilter, DoubleDashEndsTheOptionsAndAnyOtherOptionIsAUsageError) {
  WriteHostFile(drive_.Path("-o"), Utf16("minus o\r\n"));
  WriteHostFile(drive_.Path("in"), Utf16("ein\r\n"));
  // The shell changes to the drive's directory first, so bare names such as -o and -- can be files
  // there. `arguments` goes in unquoted because the shell has to split it into words.
  const auto inDirectory = [&](const std::string& arguments, const std::string& input = "") {
    return RunBinary(
        "/bin/sh",
        {"-c", "cd " + kal::testing::ShellQuoted(drive_.Root()) + " && " +
                   kal::testing::ShellQuoted(kal::testing::kProgram) + " " + arguments},
        {}, input);
  };
  // The file "in" exists and could be converted, so the empty output shows that the arguments are
  // checked before any input is converted.
  const RunResult refused = inDirectory("--convert -o out in");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.err.starts_with("kalmiron: unexpected argument '-o'; usage: kalmiron "))
      << refused.err;
  // Had -o been taken as naming an output file, "out" would exist now.
  EXPECT_FALSE(fs::exists(drive_.Path("out")));

  // After the first --, "-o" is a file name and "-" still means standard input. The second -- is a
  // file name too, and no such file exists, hence the 53 after three good conversions.
  const RunResult named = inDirectory("--convert in -- -o - --", Utf16("stdin\r\n"));
  EXPECT_EQ(named.status, 53) << named.err;  // the file "--" after the first
  EXPECT_EQ(named.out, "ein\r\n\r\nminus o\r\n\r\nstdin\r\n\r\n");
  EXPECT_EQ(named.err, "kalmiron: --: no such file (run-time error 53)\n");
}

// An input that is the very file standard output writes to, by any name or as
// standard input, is refused before a byte is written: it would grow without
// end, or lose what is still to be read.
TEST_F(ConvertFilter, AnInputThatIsStandardOutputIsRefusedWith55) {
  const std::string original = Utf16("Zeile eins\r\nZeile zwei\r\n");
  const std::string program = kal::testing::ShellQuoted(kal::testing::kProgram);
  struct Case {
    std::string command;  // run in the directory of f
    std::string name;     // in the line
  };
  // A size limit ends a file that grows without end.
  const std::string limited = "prlimit --fsize=1000000 -- " + program;
  // These redirections open f without emptying it: >> appends, <> and 1<> open for reading and
  // writing, and >&0 makes standard output a copy of standard input. A plain > would empty f
  // before the program starts, and the check for unchanged contents could not hold.
  const Case cases[] = {
      {limited + " --convert < f >> f", "standard input"},
      {limited + " --convert <> f >&0", "standard input"},
      {limited + " --convert - < f 1<> f", "standard input"},
      {limited + " --convert f >> f", "f"},
      {limited + " --convert link 1<> f", "link"},
      {limited + " --convert hard >> f", "hard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove_all(drive_.Path("dir"));
    fs::create_directories(drive_.Path("dir"));
    WriteHostFile(drive_.Path("dir/f"), original);
    // The target is relative to the link's own directory, so it leads to dir/f. The hard link
    // below is a second name for the same file, which no comparison of paths would reveal.
    fs::create_symlink("f", drive_.Path("dir/link"));
    fs::create_hard_link(drive_.Path("dir/f"), drive_.Path("dir/hard"));
    const RunResult result = RunBinary(
        "/bin/sh",
        {"-c", "cd " + kal::testing::ShellQuoted(drive_.Path("dir")) + " && " + c.command}, {});
    EXPECT_EQ(result.status, 55);
    EXPECT_EQ(result.err,
              "kalmiron: " + c.name + ": is the file the output goes to (run-time error 55)\n");
    EXPECT_EQ(ReadHostFile(drive_.Path("dir/f")), original);
  }
  // What keeps nothing may be input and output at once, and another file
  // beside the refused one is still converted.
  WriteHostFile(drive_.Path("dir/g"), Utf16("g\r\n"));
  // The && lets the second command run after the first has ended with 0, so a final 0 stands for
  // both: the device as standard input and the device by name.
  const RunResult devices = RunBinary("/bin/sh",
                                      {"-c", program + " --convert < /dev/null > /dev/null && " +
                                                 program + " --convert /dev/null > /dev/null"},
                                      {});
  EXPECT_EQ(devices.status, 0) << devices.err;
  // This goes on with the dir that the last case left, where f still has its original contents.
  // The converted g is appended to f before f's own turn comes and is refused.
  const RunResult beside = RunBinary("/bin/sh",
                                     {"-c", "cd " + kal::testing::ShellQuoted(drive_.Path("dir")) +
                                                " && " + program + " --convert g f >> f"},
                                     {});
  EXPECT_EQ(beside.status, 55) << beside.err;
  EXPECT_EQ(ReadHostFile(drive_.Path("dir/f")), original + "g\r\n\r\n");
}

TEST_F(ConvertFilter, StandardOutputThatGoesAwayOrFillsUpEndsIt) {
  fs::create_directories(drive_.Root() + "/TMP");
  std::string text;
  // Each line is 38 characters with its CR LF, so the output is about 760,000 bytes. That is far
  // past the 4096-byte limit below, and more than a pipe holds by default on Linux.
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
  // 141 is 128 + 13, the status a shell shows for a command ended by SIGPIPE. Unlike a full disk,
  // a reader that has gone away is not reported.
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

  // The files are not in the listing's order here, so the messages must follow the arguments.
  // CLEAN.TXT comes first and adds no line.
  const RunResult filter =
      Filter({InTmp("CLEAN.TXT"), InTmp("PLAIN.TXT"), "-", InTmp("EURO.TXT")}, Utf16("a\nb\n"));
  // A character beyond U+00FF came out as other bytes.
  EXPECT_EQ(filter.status, 3);
  EXPECT_EQ(filter.err, "kalmiron: " + InTmp("PLAIN.TXT") + plainLine + "kalmiron: standard input" +
                            joinedLine + "kalmiron: " + InTmp("EURO.TXT") + euroLine);
}

// Status 3 tells a script that characters changed: after all the bytes, and
// only when no file failed; the pass keeps its own status.
TEST_F(ConvertFilter, ACharacterNotWrittenAsItsOwnByteEndsWith3UnlessAFailureComesFirst) {
  fs::create_directories(drive_.Root() + "/TMP");
  WriteHostFile(InTmp("EURO.TXT"), Utf16("Preis: 4,99 ") + Hex("AC 20 0D 00 0A 00"));
  WriteHostFile(InTmp("JOINED.TXT"), Utf16("a\nb\n"));
  WriteHostFile(InTmp("PLAIN.TXT"), "schon ANSI\r\n");
  const RunResult pass = Pass();
  EXPECT_EQ(pass.status, 0);
  // The expected bytes are taken from the pass, so the test does not settle which bytes stand for
  // U+20AC, just that the filter writes the same ones.
  const std::string euro = ReadHostFile(InTmp("ANSI/EURO.TXT")).value_or("(none)");
  const std::string gone = drive_.Path("gone.txt");
  struct Case {
    std::vector<std::string> files;
    std::string input;
    int status;
  };
  // Joined lines and text that is not UTF-16 are worth a message but leave the status at 0. With a
  // missing file the status is 53 whether it comes before or after EURO.TXT, so a failure outranks
  // the 3.
  const Case cases[] = {
      {{InTmp("EURO.TXT")}, "", 3},
      {{}, ReadHostFile(InTmp("EURO.TXT")).value_or(""), 3},
      {{InTmp("JOINED.TXT"), InTmp("PLAIN.TXT")}, "", 0},
      {{InTmp("EURO.TXT"), gone}, "", 53},
      {{gone, InTmp("EURO.TXT")}, "", 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.files));
    const RunResult result = Filter(c.files, c.input);
    EXPECT_EQ(result.status, c.status) << result.err;
    // In the cases with a status other than 0, EURO.TXT is the one input that can be read, so the
    // output must be exactly its bytes, even beside a failure. The case with 0 converts other
    // files.
    if (c.status != 0) {
      EXPECT_EQ(result.out, euro);
    }
  }
}

}  // namespace
