// The real kalmiron as a user starts it: with standard input and output
// redirected, its whole transcript compared byte for byte with what the screen
// rules give; on a real terminal (tmux), the screen it shows and the keys it takes.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "screen/fixed_texts.h"
#include "tests/shown_texts.h"
#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::Blanks;
using testing::HostEntries;
using testing::kKeyPrompt;
using testing::kKeyPromptUp;
using testing::NumberItem;
using testing::ReadHostFile;
using testing::RunResult;
using testing::TempDrive;
using testing::Utf16;
using testing::WriteHostFile;

using testing::kProgram;
const std::string kCrLf = "\r\n";

// One converted file as the pass shows it: its name and how many lines it has.
struct ShownFile {
  std::string name;
  int lines;
};

// Standard output off the console, built from the screen's rules: the
// characters of every write in order, counted in a column of the output's
// own. An item that does not fit into the columns left starts a new line
// unless it starts in column 1; a character past column 80 starts one; a
// closed item ends its line; every line end is CR LF. Clearing, positioning
// and colours write nothing there.
class ExpectedOutput {
 public:
  void Item(const std::string& text, bool closed = false) {
    const int columnsLeft = 81 - column_;
    if (column_ > 1 && static_cast<int>(text.size()) > columnsLeft) NewLine();
    for (const char c : text) {
      if (column_ > 80) NewLine();
      bytes_.push_back(c);
      column_ += 1;
    }
    if (closed) NewLine();
  }
  // Blanks written one by one: no fit rule, no closing line end.
  void BlankRun(int n) {
    for (int i = 0; i < n; ++i) Item(" ");
  }
  void Bell() { bytes_ += '\a'; }
  // What the interpreter writes itself; the program's column does not count it.
  void Foreign(const std::string& bytes) { bytes_ += bytes; }

  const std::string& Bytes() const { return bytes_; }

 private:
  void NewLine() {
    bytes_ += kCrLf;
    column_ = 1;
  }

  std::string bytes_;
  int column_ = 1;
};

// One conversion pass in the order of its writes;
// `interpreterOutput` is what the directory command printed at its turn.
void WritePass(ExpectedOutput& out, const std::string& interpreterOutput,
               const std::vector<ShownFile>& files) {
  out.Item("         KALMIRON V1.0 -  Unicode-ANSI-Konverter" + Blanks(32));
  for (int row = 2; row <= 24; ++row) {
    out.Item(" ");  // the frame's left side, at column 1
    out.Item(" ");  // and its right side, at column 80
  }
  out.BlankRun(79);  // row 25
  out.Item(" ");
  for (int row = 1; row <= kBannerRowCount; ++row) out.Item(std::string(BannerRow(row)), true);
  out.Item(" Dieses Programm konvertiert alle im Verzeichnis C:\\TMP\\ vorgefundenen", true);
  out.Item(" Unicode-Textdateien *.TXT ins Windows-ANSI-Format und hinterlegt sie", true);
  out.Item(" dort im Unterverzeichnis ANSI\\ .", true);
  out.Foreign(interpreterOutput);
  out.Item(" ");  // row 12: the frame cell and 30 blanks
  out.BlankRun(30);
  for (const ShownFile& file : files) {
    out.Item("Bearbeitete Datei   : ", true);
    out.BlankRun(12);
    out.Item(file.name, true);
    out.Item("Umgewandelte Zeilen : ", true);
    out.BlankRun(10);
    for (int line = 2; line <= file.lines; ++line) out.Item(NumberItem(line), true);
  }
  out.Bell();
  out.Item("Fertig!");
  out.Item(NumberItem(static_cast<int64_t>(files.size())));
  out.Item("Datei(en) konvertiert und in ");
  out.Item("C:\\TMP\\ANSI\\ hinterlegt", true);
  out.Item(std::string(kKeyPrompt), true);
}

// The transcript of passes run one after the other, each with what the
// directory command printed in it.
std::string PassTranscript(const std::vector<std::string>& interpreterOutputs,
                           const std::vector<ShownFile>& files = {}) {
  ExpectedOutput out;
  for (const std::string& printed : interpreterOutputs) WritePass(out, printed, files);
  return out.Bytes();
}

// The lines of `bytes` between CR LF (the last one, after the last CR LF, too).
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find(kCrLf, start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  lines.push_back(bytes.substr(start));
  return lines;
}

// The columns a line takes: the bell takes none.
std::size_t Columns(const std::string& line) {
  return line.size() - static_cast<std::size_t>(std::count(line.begin(), line.end(), '\a'));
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
      {"an empty pass, then Escape", "\x1b", {}, PassTranscript({""})},
      {"Enter, then Escape: two passes, the second told the directory exists",
       "\r\x1b",
       {},
       PassTranscript({"", kDirectoryExists})},
      // The clear of the end writes nothing; here the end comes at the key wait.
      {"standard input exhausted at the key wait", "", {}, PassTranscript({""})},
      {"a key that is neither Enter nor Escape ends it too", "x\r", {}, PassTranscript({""})},
      // In the order of the listing, which is sorted by name.
      {"three files, their names and running line counts",
       "\x1b",
       {{"DREI.TXT", 12}, {"EINS.TXT", 3}, {"ZWEI.TXT", 1}},
       PassTranscript({""}, {{"DREI.TXT", 12}, {"EINS.TXT", 3}, {"ZWEI.TXT", 1}})},
      {"two passes over two files",
       "\r\x1b",
       {{"EINS.TXT", 4}, {"ZWEI.TXT", 2}},
       PassTranscript({"", kDirectoryExists}, {{"EINS.TXT", 4}, {"ZWEI.TXT", 2}})},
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
    // A pass without files says where they go, on standard error only.
    EXPECT_EQ(result.err, c.files.empty()
                              ? "kalmiron: no *.TXT file in C:\\TMP, which is the "
                                "folder " +
                                    drive_.Path("TMP") + ": put the files to convert there\n"
                              : "");
    for (const std::string& line : Lines(result.out)) EXPECT_LE(Columns(line), 80u) << line;
    // The scratch files are gone and the output directory is there.
    std::vector<std::string> entries{"ANSI"};
    for (const ShownFile& file : c.files) entries.push_back(file.name);
    EXPECT_EQ(HostEntries(drive_.Path("TMP")), entries);
    for (const ShownFile& file : c.files) {
      EXPECT_TRUE(ReadHostFile(drive_.Path("TMP/ANSI/" + file.name))) << file.name;
    }
  }
}

// The start of an empty pass, worked out by hand: the output's column, not the
// print position, decides where its lines end.
TEST_F(Transcript, AnEmptyPassBreaksItsLinesWhereTheOutputsOwnColumnSays) {
  const RunResult result = Run("\x1b");
  const std::vector<std::string> lines = Lines(result.out);
  std::vector<std::size_t> columns;
  for (const std::string& line : lines) columns.push_back(Columns(line));
  // The title; 46 frame blanks and 34 of the 79 bottom-row blanks; the other
  // 45 and the last blank; four banner rows; three description lines; the
  // completion line up to the place name, which does not fit into the 10
  // columns left; the key prompt; nothing after its line end.
  EXPECT_EQ(columns,
            (std::vector<std::size_t>{80, 80, 46, 41, 41, 41, 41, 70, 69, 33, 70, 23, 71, 0}));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "         KALMIRON V1.0 -  Unicode-ANSI-Konverter" + Blanks(32));
  EXPECT_EQ(lines[1], Blanks(80));
  EXPECT_EQ(lines[2], Blanks(46));
  EXPECT_EQ(lines[10], Blanks(31) + "\aFertig! 0 Datei(en) konvertiert und in ");
  EXPECT_EQ(lines[11], "C:\\TMP\\ANSI\\ hinterlegt");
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

// Standard output that refuses the bytes for another reason than a closed
// pipe (a full disk, a size limit) ends the program with error 61, reported
// on standard error since standard output takes nothing.
TEST_F(Transcript, AFailingOutputEndsTheProgramWithItsErrorOnStandardError) {
  struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::string outputPath;
  };
  for (const Case& c :
       {Case{"/dev/full", kProgram, {}, "/dev/full"},
        Case{"size limit", "/usr/bin/prlimit", {"--fsize=200", "--", kProgram}, ""}}) {
    SCOPED_TRACE(c.name);
    testing::StartedBinary program(c.program, c.arguments,
                                   {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}}, "\x1b",
                                   {.outputPath = c.outputPath});
    const RunResult result = program.Wait(20);
    ASSERT_FALSE(result.signalled) << "ended by signal " << result.status - 128;
    EXPECT_EQ(result.status, 61);
    // Once, as the line that standard error gets whenever standard output is
    // not the console.
    const std::string report = "Diskette/Festplatte voll in Modul KALMIRON an Adresse ";
    EXPECT_NE(result.err.find(report), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(report), result.err.rfind(report)) << result.err;
    EXPECT_EQ(HostEntries(drive_.Path("TMP")), (std::vector<std::string>{}));
  }
}

// On a terminal the screen shows the layout in its colours; Enter starts a
// new pass and Escape ends the program with the terminal put back.
TEST_F(Transcript, OnATerminalThePassIsShownAndKeysAreTaken) {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  WriteHostFile(drive_.Path("TMP/README.TXT"), Utf16("eins\r\nzwei\r\ndrei"));
  testing::TmuxPane pane(testing::ShellQuoted(kProgram) + "; echo \"EXIT=$?\"; sleep 60",
                         {"KALMIRON_DRIVE_C=" + drive_.Root(), "TERM=xterm-256color"});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitForText(kKeyPromptUp)) << pane.Screen();

  const std::vector<std::string> rows = pane.Rows();
  ASSERT_GE(rows.size(), 22u);
  EXPECT_EQ(rows[0].substr(0, 48), "         KALMIRON V1.0 -  Unicode-ANSI-Konverter");
  EXPECT_EQ(rows[8].substr(3),
            " Dieses Programm konvertiert alle im Verzeichnis C:\\TMP\\ vorgefundenen");
  EXPECT_EQ(rows[13].substr(4), "Bearbeitete Datei   :   README.TXT");
  EXPECT_EQ(rows[15].substr(4), "Umgewandelte Zeilen :   3");
  EXPECT_EQ(rows[17].substr(4),
            "Fertig! 1 Datei(en) konvertiert und in C:\\TMP\\ANSI\\ hinterlegt");
  EXPECT_EQ(rows[21].substr(4), testing::WithoutTrailingBlanks(kKeyPrompt));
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
  ASSERT_TRUE(pane.WaitForText(kKeyPromptUp));
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/ANSI/README.TXT")), "eins\r\nzwei\r\ndrei\r\n");

  // Escape ends it; the shell's line shows on the restored terminal.
  pane.SendKeys({"Escape"});
  EXPECT_TRUE(pane.WaitForText("EXIT=0")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("KALMIRON V1.0"), std::string::npos);
}

}  // namespace
}  // namespace kal
