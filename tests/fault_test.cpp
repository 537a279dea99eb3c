// The whole program under faults of the host: a full disk, a read-only
// output, a blocked output directory, inputs that change between the listing
// and their conversion, and a line longer than a string can be. The real
// kalmiron runs on a temporary drive with its keys from a file and its screen
// characters into a file; each run must end with the fatal report, the error
// number as its exit status, and the disk left as the failure rules say.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::ReadHostFile;
using testing::RunResult;
using testing::TempDrive;
using testing::Utf16;
using testing::WriteHostFile;

using testing::kInterpreter;
using testing::kProgram;

// The three inputs, converted in the order of their names. B's output is
// longer than one host block, so a fault in writing it strikes in the middle
// of the file, not only at its close.
const std::string kTextA =
    "Erste Datei\r\nmit \xC4rger \xFC"
    "ber \xD6l und Ma\xDF";
const std::string kTextC = "Dritte Datei";
std::string TextB() {
  std::string text = "Zweite Datei";
  for (int line = 1; line <= 4000; ++line)
    text += "\r\nZeile " + std::to_string(line) +
            ": Gr\xFC\xDF"
            "e aus K\xF6ln";
  return text;
}

// What the conversion makes of UTF-16 text whose lines end in CR LF and hold
// only characters from U+0020 to U+00FF: the text as single bytes, every line
// ended by CR LF.
std::string Converted(const std::string& latin1) { return latin1 + "\r\n"; }

// Every entry below the host directory `root` (links not followed), by its
// path relative to `root`.
std::vector<std::string> EntriesBelow(const std::string& root) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    entries.push_back(entry.path().lexically_relative(root).generic_string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Checks that `output` ends with the fatal report of `message` at a place in
// the source file numbered `source` in the place table, and nothing after it.
void ExpectReportAtEnd(const std::string& output, const std::string& message, char source) {
  const std::regex report("\r\n" + message + " in Modul KALMIRON an Adresse [0-9A-F]{4}:" + source +
                          "[0-9A-F]{3}\r\n$");
  const std::string tail = output.substr(output.size() - std::min<std::size_t>(output.size(), 160));
  EXPECT_TRUE(std::regex_search(tail, report))
      << "output ends with: " << ::testing::PrintToString(tail);
}

class FaultedRun : public ::testing::Test {
 protected:
  // Runs the program until Escape; `afterListing` (shell commands), when
  // given, runs in the drive root right after the bundled interpreter has
  // written the listing, through an interpreter script named by COMSPEC.
  // `launcher`, when given, starts the program (with its arguments first).
  RunResult Run(const std::string& afterListing, std::vector<std::string> launcher = {}) {
    std::map<std::string, std::string> environment{{"KALMIRON_DRIVE_C", drive_.Root()},
                                                   {"COMSPEC", ""}};
    if (!afterListing.empty()) {
      WriteHostFile(drive_.Path("SHELL.SH"),
                    "#!/bin/sh\n" + testing::ShellQuoted(kInterpreter) + " \"$@\"\n" +
                        "case \"$1\" in *dir*) " + afterListing + " ;; esac\n",
                    0755);
      environment["COMSPEC"] = "C:\\SHELL.SH";
    }
    if (launcher.empty()) return testing::RunBinary(kProgram, {}, environment, "\x1b");
    const std::string program = launcher.front();
    launcher.erase(launcher.begin());
    launcher.push_back(kProgram);
    return testing::RunBinary(program, launcher, environment, "\x1b");
  }

  std::string Tmp(const std::string& relative) const { return drive_.Path("TMP/" + relative); }

  TempDrive drive_;
};

TEST_F(FaultedRun, AFailureEndsThePassWithItsReportAndLeavesTheDiskAsItWas) {
  const std::string textB = TextB();
  const std::map<std::string, std::string> threeInputs{
      {"A.TXT", kTextA}, {"B.TXT", textB}, {"C.TXT", kTextC}};
  const std::map<std::string, std::string> outerInputs{{"A.TXT", kTextA}, {"C.TXT", kTextC}};
  const std::string threeNames = "A.TXT\r\nB.TXT\r\nC.TXT\r\n";
  // A line that, with the LF in front of it, is one byte past the longest string.
  const std::map<std::string, std::string> longInputs{
      {"A.TXT", kTextA},
      {"B.TXT", "vorher\r\n" + std::string(32767, 'x') + "\r\nnachher"},
      {"C.TXT", kTextC}};

  // What TMP holds afterwards: each entry with its bytes, or nothing for an
  // entry whose bytes are not compared (a directory, a link).
  using Entries = std::map<std::string, std::optional<std::string>>;
  // The inputs as they were saved, and more entries.
  const auto saved = [](const std::map<std::string, std::string>& inputs, Entries more) {
    for (const auto& [name, text] : inputs) more.emplace(name, Utf16(text));
    return more;
  };
  const std::string convertedA = Converted(kTextA);

  struct Case {
    const char* what;
    std::map<std::string, std::string> inputs;  // text of each input file in TMP, saved as UTF-16
    std::function<void()> prepare;              // sets up the fault on the drive
    std::string afterListing;
    int error;
    std::string message;
    std::string shown;  // further text the run must show, if any
    Entries after;
    char source = '3';  // where the failing call is: 3 the file conversion, 2 the listing scan
  };
  const std::vector<Case> cases{
      {"a read-only output file", threeInputs,
       [&] {
         fs::create_directory(Tmp("ANSI"));
         WriteHostFile(Tmp("ANSI/B.TXT"), "alt", 0444);
       },
       "", 75, "Pfad-/Datei-Zugriffsfehler", "",
       saved(threeInputs, {{"ANSI", {}},
                           {"ANSI/A.TXT", convertedA},
                           {"ANSI/B.TXT", "alt"},
                           {"DIRTXT.TMP", threeNames}})},
      {"the output directory blocked by a file of its name", threeInputs,
       [&] { WriteHostFile(Tmp("ANSI"), "kein Verzeichnis"); }, "", 76, "Pfad nicht gefunden",
       "Verzeichnis kann nicht erstellt werden",
       saved(threeInputs, {{"ANSI", "kein Verzeichnis"}, {"DIRTXT.TMP", threeNames}})},
      {"an input removed after the listing", threeInputs, [] {}, "rm TMP/B.TXT", 53,
       "Datei nicht gefunden", "",
       saved(outerInputs, {{"ANSI", {}}, {"ANSI/A.TXT", convertedA}, {"DIRTXT.TMP", threeNames}})},
      {"an input replaced by a dangling link after the listing", threeInputs, [] {},
       "rm TMP/B.TXT && ln -s NIRGENDS TMP/B.TXT", 53, "Datei nicht gefunden", "",
       saved(
           outerInputs,
           {{"ANSI", {}}, {"ANSI/A.TXT", convertedA}, {"B.TXT", {}}, {"DIRTXT.TMP", threeNames}})},
      {"an input replaced by a directory after the listing", threeInputs, [] {},
       "rm TMP/B.TXT && mkdir TMP/B.TXT", 75, "Pfad-/Datei-Zugriffsfehler", "",
       saved(
           outerInputs,
           {{"ANSI", {}}, {"ANSI/A.TXT", convertedA}, {"B.TXT", {}}, {"DIRTXT.TMP", threeNames}})},
      // One file under two names: its output would be written over it.
      {"the output directory a link to the input directory", threeInputs,
       [&] { fs::create_directory_symlink(".", Tmp("ANSI")); }, "", 55,
       "Datei bereits ge\x94"
       "ffnet",
       "", saved(threeInputs, {{"ANSI", {}}, {"DIRTXT.TMP", threeNames}})},
      {"an output file a hard link to its input", threeInputs,
       [&] {
         fs::create_directory(Tmp("ANSI"));
         fs::create_hard_link(Tmp("B.TXT"), Tmp("ANSI/B.TXT"));
       },
       "", 55,
       "Datei bereits ge\x94"
       "ffnet",
       "",
       saved(threeInputs, {{"ANSI", {}},
                           {"ANSI/A.TXT", convertedA},
                           {"ANSI/B.TXT", Utf16(textB)},
                           {"DIRTXT.TMP", threeNames}})},
      // The listing shows the directory under its name, so the scan takes it.
      {"a directory named like a text file", outerInputs,
       [&] { fs::create_directory(Tmp("B.TXT")); }, "", 75, "Pfad-/Datei-Zugriffsfehler", "",
       saved(
           outerInputs,
           {{"ANSI", {}}, {"ANSI/A.TXT", convertedA}, {"B.TXT", {}}, {"DIRTXT.TMP", threeNames}})},
      {"a line longer than a string", longInputs, [] {}, "", 5, "Unzul\x84ssiger Funktionsaufruf",
       "",
       saved(longInputs, {{"ANSI", {}},
                          {"ANSI/A.TXT", convertedA},
                          {"ANSI/B.TXT", "vorher\r\n"},
                          {"DIRTXT.TMP", threeNames}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drive_.Path("TMP"));
    fs::create_directory(drive_.Path("TMP"));
    for (const auto& [name, text] : c.inputs) WriteHostFile(Tmp(name), Utf16(text));
    c.prepare();

    const RunResult result = Run(c.afterListing);
    EXPECT_EQ(result.status, c.error);
    ExpectReportAtEnd(result.out, c.message, c.source);
    if (!c.shown.empty()) {
      EXPECT_NE((result.out + result.err).find(c.shown), std::string::npos) << result.out;
    }

    // TMP holds what the case says and nothing else: the inputs untouched,
    // every output completed before the failure, the scratch files as the
    // failure left them.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.after) names.push_back(name);
    EXPECT_EQ(EntriesBelow(drive_.Path("TMP")), names);
    for (const auto& [name, bytes] : c.after) {
      if (bytes) {
        EXPECT_EQ(ReadHostFile(Tmp(name)), bytes) << name;
      }
    }
  }
}

// A file-size limit is a real full disk that needs no privileges. The write
// that meets it takes what still fits, or nothing when the limit falls at the
// end of a block; either way it is error 61 at once, and the output keeps
// exactly the bytes the disk took.
TEST_F(FaultedRun, AFileSizeLimitIsAFullDisk) {
  const std::string prlimit = "/usr/bin/prlimit";
  if (access(prlimit.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << prlimit;
  // B's output, 300 lines of 1,000 characters, outgrows both limits; the
  // screen output and the scratch files stay far below them.
  std::string textB;
  for (int line = 0; line < 300; ++line) {
    if (line > 0) textB += "\r\n";
    textB += std::string(1000, static_cast<char>('a' + line % 26));
  }
  for (const std::size_t limit : {100u * 1024, 128u * 1024}) {
    SCOPED_TRACE(limit);
    fs::remove_all(drive_.Path("TMP"));
    fs::create_directory(drive_.Path("TMP"));
    WriteHostFile(Tmp("A.TXT"), Utf16(kTextA));
    WriteHostFile(Tmp("B.TXT"), Utf16(textB));
    WriteHostFile(Tmp("C.TXT"), Utf16(kTextC));

    const RunResult result = Run("", {prlimit, "--fsize=" + std::to_string(limit)});
    EXPECT_EQ(result.status, 61);
    ExpectReportAtEnd(result.out, "Diskette/Festplatte voll", '3');
    // The channel went with its failed block, so the stop reports nothing more.
    EXPECT_EQ(result.out.find("Diskette/Festplatte voll"),
              result.out.rfind("Diskette/Festplatte voll"));
    EXPECT_EQ(ReadHostFile(Tmp("ANSI/A.TXT")), Converted(kTextA));
    const std::optional<std::string> outputB = ReadHostFile(Tmp("ANSI/B.TXT"));
    ASSERT_TRUE(outputB);
    EXPECT_EQ(outputB->size(), limit);
    EXPECT_TRUE(*outputB == Converted(textB).substr(0, limit));
    EXPECT_FALSE(fs::exists(Tmp("ANSI/C.TXT")));
    EXPECT_EQ(ReadHostFile(Tmp("DIRTXT.TMP")), "A.TXT\r\nB.TXT\r\nC.TXT\r\n");
    EXPECT_EQ(ReadHostFile(Tmp("B.TXT")), Utf16(textB));
  }
}

// The longest line a string can hold is converted whole; the line as read
// holds the LF of the line end in front of it, so 32,766 characters fill it.
TEST_F(FaultedRun, TheLongestLineIsConverted) {
  fs::create_directory(drive_.Path("TMP"));
  const std::string text = "vorher\r\n" + std::string(32766, 'x') + "\r\nnachher";
  WriteHostFile(Tmp("LANG.TXT"), Utf16(text));
  const RunResult result = Run("");
  EXPECT_EQ(result.status, 0) << result.out.substr(result.out.size() -
                                                   std::min<std::size_t>(result.out.size(), 200));
  EXPECT_EQ(ReadHostFile(Tmp("ANSI/LANG.TXT")), Converted(text));
  EXPECT_EQ(EntriesBelow(drive_.Path("TMP")),
            (std::vector<std::string>{"ANSI", "ANSI/LANG.TXT", "LANG.TXT"}));
}

}  // namespace
}  // namespace kal
