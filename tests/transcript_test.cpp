// The real kalmiron as a user starts it: with standard input and output
// redirected, its whole transcript compared byte for byte with what the screen
// rules give; on a real terminal (tmux), the screen it shows and the keys it takes.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "screen/fixed_texts.h"
#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::Blanks;
using testing::HostEntries;
using testing::ReadHostFile;
using testing::RunResult;
using testing::TempDrive;
using testing::Utf16;
using testing::WriteHostFile;

using testing::kProgram;
const std::string kCrLf = "\r\n";

// A number item: sign position, digits, one blank.
std::string NumberItem(long value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

// One converted file as the pass shows it: its name and how many lines it has.
struct ShownFile {
  std::string name;
  int lines;
};

// The bytes one conversion pass sends to standard output off the console:
// every character written on the screen in order, each line end as CR LF.
// Clearing and positioning write nothing; `interpreterOutput` is what the
// directory command printed at its turn.
std::string PassTranscript(const std::string& interpreterOutput,
                           const std::vector<ShownFile>& files) {
  std::string t;
  t += "         KALMIRON V1.0 -  Unicode-ANSI-Konverter" + Blanks(32);  // row 1, up to column 80
  for (int row = 2; row <= 24; ++row) t += "  ";                         // the frame's two sides
  t += Blanks(80);  // row 25: 79 blanks and one
  for (int row = 1; row <= kBannerRowCount; ++row) t += std::string(BannerRow(row)) + kCrLf;
  t += " Dieses Programm konvertiert alle im Verzeichnis C:\\TMP\\ vorgefundenen" + kCrLf;
  t += " Unicode-Textdateien *.TXT ins Windows-ANSI-Format und hinterlegt sie" + kCrLf;
  t += " dort im Unterverzeichnis ANSI\\ ." + kCrLf;
  t += interpreterOutput;
  t += " " + Blanks(30);  // row 12: the frame cell and 30 blanks
  for (const ShownFile& file : files) {
    t += "Bearbeitete Datei   : " + kCrLf + Blanks(12) + file.name + kCrLf;
    t += "Umgewandelte Zeilen : " + kCrLf + Blanks(10);
    for (int line = 2; line <= file.lines; ++line)
      t += NumberItem(line) + kCrLf;  // the running count
  }
  t += "\a";
  t += "Fertig!" + NumberItem(static_cast<long>(files.size())) + "Datei(en) konvertiert und in " +
       "C:\\TMP\\ANSI\\ hinterlegt" + kCrLf;
  t += "      [beliebige Taste]...Beenden     [Eing]...Neue Konvertierung      " + kCrLf;
  return t;
}

// What the interpreter prints when the output directory is already there.
const std::string kDirectoryExists = "Verzeichnis existiert bereits" + kCrLf;

class Transcript : public ::testing::Test {
 protected:
  RunResult Run(const std::string& keys) {
    return testing::RunBinary(kProgram, {}, {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}},
                              keys);
  }

  TempDrive drive_;
};

TEST_F(Transcript, WholeRunsWithRedirectedStreams) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<ShownFile> files;
    std::string transcript;
  };
  const std::vector<Case> cases{
      {"an empty pass, then Escape", "\x1b", {}, PassTranscript("", {})},
      {"Enter, then Escape: two passes, the second told the directory exists",
       "\r\x1b",
       {},
       PassTranscript("", {}) + PassTranscript(kDirectoryExists, {})},
      // The clear of the end writes nothing; here the end comes at the key wait.
      {"standard input exhausted at the key wait", "", {}, PassTranscript("", {})},
      {"a key that is neither Enter nor Escape ends it too", "x\r", {}, PassTranscript("", {})},
      {"two files, their names and running line counts",
       "\x1b",
       {{"EINS.TXT", 3}, {"ZWEI.TXT", 1}},
       PassTranscript("", {{"EINS.TXT", 3}, {"ZWEI.TXT", 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(drive_.Path("TMP"));
    std::filesystem::create_directory(drive_.Path("TMP"));
    for (const ShownFile& file : c.files) {
      std::string text = "Zeile 1";
      for (int line = 2; line <= file.lines; ++line) text += "\r\nZeile " + std::to_string(line);
      WriteHostFile(drive_.Path("TMP/" + file.name), Utf16(text));
    }
    const RunResult result = Run(c.keys);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.transcript);
    EXPECT_EQ(result.err, "");
    // The scratch files are gone and the output directory is there.
    std::vector<std::string> entries{"ANSI"};
    for (const ShownFile& file : c.files) entries.push_back(file.name);
    EXPECT_EQ(HostEntries(drive_.Path("TMP")), entries);
    for (const ShownFile& file : c.files) {
      EXPECT_TRUE(ReadHostFile(drive_.Path("TMP/ANSI/" + file.name))) << file.name;
    }
  }
}

// Standard output a pipe that nobody reads: the program ends through the stop
// sequence with the status of SIGPIPE, instead of being killed or hanging.
TEST_F(Transcript, ClosedOutputPipeEndsTheProgramWithoutAHang) {
  testing::StartedBinary program(kProgram, {},
                                 {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}}, "",
                                 {.closedOutputPipe = true});
  const RunResult result = program.Wait(20);
  ASSERT_FALSE(result.signalled) << "ended by signal " << result.status - 128;
  EXPECT_EQ(result.status, 128 + SIGPIPE);
  // The first write out, before the listing command starts, is refused and
  // ends the program there: no command ran, so C:\TMP is as it was.
  EXPECT_EQ(HostEntries(drive_.Path("TMP")), (std::vector<std::string>{}));
}

// On a terminal the screen shows the layout in its colours; Enter starts a
// new pass and Escape ends the program with the terminal put back.
TEST_F(Transcript, OnATerminalThePassIsShownAndKeysAreTaken) {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  WriteHostFile(drive_.Path("TMP/README.TXT"), Utf16("eins\r\nzwei\r\ndrei"));
  testing::TmuxPane pane(testing::ShellQuoted(kProgram) + "; echo \"EXIT=$?\"; sleep 60",
                         {"KALMIRON_DRIVE_C=" + drive_.Root(), "TERM=xterm-256color"});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitForText("Neue Konvertierung")) << pane.Screen();

  const std::vector<std::string> rows = pane.Rows();
  ASSERT_GE(rows.size(), 22u);
  EXPECT_EQ(rows[0].substr(0, 48), "         KALMIRON V1.0 -  Unicode-ANSI-Konverter");
  EXPECT_EQ(rows[8].substr(3),
            " Dieses Programm konvertiert alle im Verzeichnis C:\\TMP\\ vorgefundenen");
  EXPECT_EQ(rows[13].substr(4), "Bearbeitete Datei   :   README.TXT");
  EXPECT_EQ(rows[15].substr(4), "Umgewandelte Zeilen :   3");
  EXPECT_EQ(rows[17].substr(4),
            "Fertig! 1 Datei(en) konvertiert und in C:\\TMP\\ANSI\\ hinterlegt");
  EXPECT_EQ(rows[21].substr(4),
            "      [beliebige Taste]...Beenden     [Eing]...Neue Konvertierung");
  // The banner's glyphs, as their Unicode characters.
  EXPECT_NE(rows[3].find("\u2588"), std::string::npos);
  // Colours: the title bar and frame red, the key prompt blue, the rest light grey.
  const testing::PaneCells cells = pane.Cells();
  EXPECT_EQ(cells[0][10].background, 1);   // red in the terminal's colour order
  EXPECT_EQ(cells[12][79].background, 1);  // the frame's right side
  EXPECT_EQ(cells[21][10].background, 4);  // blue
  EXPECT_EQ(cells[13][10].background, 7);  // light grey

  // Enter: a new pass converts the file again.
  std::filesystem::remove(drive_.Path("TMP/ANSI/README.TXT"));
  pane.SendKeys({"Enter"});
  EXPECT_TRUE(testing::AwaitFile(drive_.Path("TMP/ANSI/README.TXT")));
  ASSERT_TRUE(pane.WaitForText("Neue Konvertierung"));
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/ANSI/README.TXT")), "eins\r\nzwei\r\ndrei\r\n");

  // Escape ends it; the shell's line shows on the restored terminal.
  pane.SendKeys({"Escape"});
  EXPECT_TRUE(pane.WaitForText("EXIT=0")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("KALMIRON V1.0"), std::string::npos);
}

}  // namespace
}  // namespace kal
