// Command execution through the real kalmiron: what the interpreter is given,
// signals while it runs, and, on a real terminal (tmux), the interpreter on a
// pseudo-terminal of its own whose output lands on the program's screen.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/test_support.h"
#include "tests/tmux_pane.h"

namespace kal {
namespace {

using namespace std::string_literals;

using testing::AwaitFile;
using testing::ReadHostFile;
using testing::RunResult;
using testing::StartedBinary;
using testing::WriteHostFile;

using testing::kProgram;

class CommandThroughProgram : public ::testing::Test {
 protected:
  // An interpreter script in the drive root named C:\SHELL.SH.
  void PlaceInterpreter(const std::string& body) {
    WriteHostFile(drive_.Path("SHELL.SH"), "#!/bin/sh\n" + body, 0755);
  }
  std::map<std::string, std::string> Environment() const {
    return {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", "C:\\SHELL.SH"}};
  }

  testing::TempDrive drive_;
};

TEST_F(CommandThroughProgram, PassGivesTheInterpreterItsTwoCommandLinesInTheDriveRoot) {
  PlaceInterpreter(
      "printf '%s|%s|%s\\n' \"$#\" \"$1\" \"$(pwd -P)\" >> CALLS.LOG\n"
      "case \"$1\" in *dir*) : > TMP/DIRLIST.TMP ;; esac\n");
  const RunResult result = testing::RunBinary(kProgram, {}, Environment(), "\x1b");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(ReadHostFile(drive_.Path("CALLS.LOG")),
            "1|/C dir c:\\tmp > c:\\tmp\\dirlist.tmp|" + drive_.Root() + "\n" +
                "1|/C MD c:\\tmp\\ANSI|" + drive_.Root() + "\n");
}

// The program ignores SIGPIPE and SIGXFSZ and catches the stop signals; the
// interpreter starts with none of that, and with no signal blocked. The C
// library's two internal signals (32 and 33) are its own business: it sets
// them aside in a child it starts, and installs its handlers again on use.
// The shell reads its own status with its own `read`: a command it forked for
// that would see the mask the shell holds around every fork (all blocked).
TEST_F(CommandThroughProgram, TheInterpreterStartsWithEverySignalAtItsDefault) {
  PlaceInterpreter(
      "while read -r key mask; do\n"
      "  case $key in SigBlk:|SigIgn:) echo \"${key%:} $mask\" >> SIGNALS.LOG ;; esac\n"
      "done < /proc/$$/status\n"
      "case \"$1\" in *dir*) : > TMP/DIRLIST.TMP ;; esac\n");
  const RunResult result = testing::RunBinary(kProgram, {}, Environment(), "\x1b");
  EXPECT_EQ(result.status, 0) << result.out;
  std::istringstream lines(ReadHostFile(drive_.Path("SIGNALS.LOG")).value_or(""));
  constexpr uint64_t kLibraryInternal = uint64_t{3} << 31;
  int seen = 0;
  for (std::string kind, mask; lines >> kind >> mask; ++seen) {
    EXPECT_EQ(std::stoull(mask, nullptr, 16) & ~kLibraryInternal, 0u) << kind << " " << mask;
  }
  EXPECT_EQ(seen, 4);  // both masks of both commands
}

// An interpreter that waits in its listing command until a signal comes, notes
// the signal in GOT.SIG and then writes an empty listing.
const std::string kWaitingInterpreter =
    "case \"$1\" in *dir*)\n"
    "  for s in TERM HUP INT; do trap \"echo $s > GOT.SIG; kill \\$pid; : > TMP/DIRLIST.TMP; exit "
    "0\" $s; done\n"
    "  sleep 30 & pid=$!\n"
    "  : > STARTED\n"
    "  wait $pid ;;\n"
    "esac\n";

// With neither standard input nor standard output a terminal nobody can type
// a Ctrl-C, so SIGINT is a stop signal like the others here.
TEST_F(CommandThroughProgram, StopSignalIsPassedToTheInterpreterAndThenStopsTheProgram) {
  PlaceInterpreter(kWaitingInterpreter);
  for (const auto& [signal, name] : std::vector<std::pair<int, std::string>>{
           {SIGTERM, "TERM"}, {SIGHUP, "HUP"}, {SIGINT, "INT"}}) {
    std::filesystem::remove(drive_.Path("STARTED"));
    StartedBinary program(kProgram, {}, Environment(), "\x1b");
    ASSERT_TRUE(AwaitFile(drive_.Path("STARTED"))) << name;
    kill(program.Pid(), signal);
    const RunResult result = program.Wait();
    EXPECT_EQ(result.status, 128 + signal) << name;
    EXPECT_EQ(ReadHostFile(drive_.Path("GOT.SIG")), name + "\n");
  }
}

// SIGINT to the whole process group, as a shell sends it for a Ctrl-C typed
// on a terminal that neither stream of the program is: the program stops as
// for SIGTERM, after the interpreter has ended, and what it wrote before the
// command is all in its output. (On a terminal that the program shares with
// the interpreter, a typed Ctrl-C ends only the interpreter: see below.)
TEST_F(CommandThroughProgram, InterruptToTheProcessGroupStopsInterpreterAndProgram) {
  PlaceInterpreter(kWaitingInterpreter);
  StartedBinary program(kProgram, {}, Environment(), "\x1b", {.ownProcessGroup = true});
  ASSERT_TRUE(AwaitFile(drive_.Path("STARTED")));
  kill(-program.Pid(), SIGINT);
  const RunResult result = program.Wait();
  EXPECT_EQ(result.status, 128 + SIGINT);
  EXPECT_EQ(ReadHostFile(drive_.Path("GOT.SIG")), "INT\n");
  EXPECT_NE(result.out.find("KALMIRON V1.0 -  Unicode-ANSI-Konverter"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("Fertig!"), std::string::npos);
}

// An interpreter that lets the stop signal pass by does not hold the program:
// it is killed a moment after, and the program ends with 128 + the signal.
TEST_F(CommandThroughProgram, AStopSignalEndsTheWaitForAnInterpreterThatIgnoresIt) {
  PlaceInterpreter("case \"$1\" in *dir*) trap '' TERM; : > STARTED; sleep 30 ;; esac\n");
  StartedBinary program(kProgram, {}, Environment(), "\x1b");
  ASSERT_TRUE(AwaitFile(drive_.Path("STARTED")));
  kill(program.Pid(), SIGTERM);
  const RunResult result = program.Wait(10);
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_EQ(result.out.find("Fertig!"), std::string::npos);
}

TEST_F(CommandThroughProgram,
       OnTheConsoleTheInterpreterRunsOnItsOwnTerminalAndWritesIntoTheScreen) {
  // The listing command notes its terminal; the directory command writes a
  // line longer than the program's repaint of row 12 and reads a typed line.
  PlaceInterpreter(
      "case \"$1\" in\n"
      "  *dir*) : > TMP/DIRLIST.TMP; stty size > SIZE.OUT; [ -t 0 ] && [ -t 1 ] && echo yes > "
      "TTY.OUT ;;\n"
      "  *) printf 'CHILD-OUTPUT-ON-ROW-12-REACHES-COLUMN-44\\r\\n'; read line; printf '%s\\n' "
      "\"$line\" > TYPED.OUT ;;\n"
      "esac\n");
  testing::WatchedProgram program(kProgram,
                                  {"KALMIRON_DRIVE_C=" + drive_.Root(), "COMSPEC=C:\\SHELL.SH"});
  const testing::TmuxPane& pane = program.Pane();

  ASSERT_TRUE(pane.WaitForText("CHILD-OUTPUT-ON-ROW-12")) << pane.Screen();
  pane.SendKeys({"hello"}, /*literal=*/true);
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(AwaitFile(drive_.Path("TYPED.OUT")));
  EXPECT_EQ(ReadHostFile(drive_.Path("TYPED.OUT")), "hello\n");
  EXPECT_EQ(ReadHostFile(drive_.Path("SIZE.OUT")), "25 80\n");
  EXPECT_EQ(ReadHostFile(drive_.Path("TTY.OUT")), "yes\n");

  // After the pass: row 12 keeps what the repaint of columns 1-31 left of the
  // child's line, and the echo of the typed line stands on row 13.
  ASSERT_TRUE(pane.WaitForText("[beliebige Taste]")) << pane.Screen();
  const std::vector<std::string> rows = pane.Rows();
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[11].substr(0, 40), std::string(31, ' ') + "COLUMN-44") << rows[11];
  EXPECT_EQ(rows[12].substr(0, 5), "hello") << rows[12];

  pane.SendKeys({"Escape"});
  testing::ExpectEndedAndRestored(program, 0);
}

// Keys from a terminal, output into a file: the child shares the terminal,
// which the program hands back in its normal mode while the child runs, so the
// child reads a typed line and a typed Ctrl-C reaches the child alone. The
// child ended by it, the program stops as Ctrl-C stops a tool, with 130, and
// reports nothing as done.
TEST_F(CommandThroughProgram, OffTheConsoleTheInterpreterSharesTheKeyboardInItsNormalMode) {
  PlaceInterpreter(
      "case \"$1\" in\n"
      "  *dir*) : > TMP/DIRLIST.TMP ;;\n"
      "  *) : > READING; read line; printf '%s\\n' \"$line\" > TYPED.OUT; : > STARTED; exec sleep "
      "30 ;;\n"
      "esac\n");
  testing::TempDirectory scratch;
  const std::string screen = scratch.Path("screen.out");
  const std::string status = scratch.Path("status");
  // The shell around the program notes its exit status; it lets the Ctrl-C
  // pass itself by, and the program sets up its own signal handling.
  const testing::TmuxPane pane("trap '' INT; " + testing::ShellQuoted(kProgram) + " > " +
                                   testing::ShellQuoted(screen) + "; echo $? > " +
                                   testing::ShellQuoted(status) + "; exec sleep 600",
                               {"KALMIRON_DRIVE_C=" + drive_.Root(), "COMSPEC=C:\\SHELL.SH"});
  ASSERT_TRUE(pane.Started());

  ASSERT_TRUE(AwaitFile(drive_.Path("READING")));
  pane.SendKeys({"hello"}, /*literal=*/true);
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(AwaitFile(drive_.Path("STARTED")));
  EXPECT_EQ(ReadHostFile(drive_.Path("TYPED.OUT")), "hello\n");
  pane.SendKeys({"C-c"});
  ASSERT_TRUE(AwaitFile(status));
  EXPECT_EQ(ReadHostFile(status), "130\n");
  EXPECT_EQ(ReadHostFile(screen).value_or("").find("Fertig!"), std::string::npos);
}

// An interpreter ended by a signal has not done its work: the program does not
// go on with what its listing holds but stops with 128 + that signal.
TEST_F(CommandThroughProgram, AnInterpreterEndedByASignalStopsTheProgramWithThatSignal) {
  for (const auto& [signal, name] : std::vector<std::pair<int, std::string>>{
           {SIGINT, "INT"}, {SIGQUIT, "QUIT"}, {SIGTERM, "TERM"}, {SIGKILL, "KILL"}}) {
    SCOPED_TRACE(name);
    PlaceInterpreter("case \"$1\" in *dir*) : > TMP/DIRLIST.TMP; kill -s " + name +
                     " $$ ;; esac\n");
    const RunResult result = testing::RunBinary(kProgram, {}, Environment(), "\x1b");
    EXPECT_FALSE(result.signalled);
    EXPECT_EQ(result.status, 128 + signal);
    EXPECT_EQ(result.out.find("Fertig!"), std::string::npos) << result.out;
  }
}

// 61 and 75 are the interpreter's word that it could not write its output:
// the program raises them at the command's call site with its report. Any
// other status is the interpreter's own business.
TEST_F(CommandThroughProgram, TheInterpretersWriteFailuresAreRaisedOtherStatusesIgnored) {
  struct Case {
    int interpreterStatus;
    int status;
    std::string shown;  // in the transcript
  };
  for (const Case& c :
       {Case{61, 61, "\r\nDiskette/Festplatte voll in Modul KALMIRON an Adresse "},
        Case{75, 75, "\r\nPfad-/Datei-Zugriffsfehler in Modul KALMIRON an Adresse "},
        Case{1, 0, "Fertig! 0 Datei(en)"}, Case{2, 0, "Fertig! 0 Datei(en)"}}) {
    SCOPED_TRACE(c.interpreterStatus);
    PlaceInterpreter("case \"$1\" in *dir*) : > TMP/DIRLIST.TMP; exit " +
                     std::to_string(c.interpreterStatus) + " ;; esac\n");
    const RunResult result = testing::RunBinary(kProgram, {}, Environment(), "\x1b");
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
    if (c.status != 0) {
      EXPECT_EQ(result.out.find("Fertig!"), std::string::npos) << result.out;
    }
  }
}

// Under a file-size limit the bundled interpreter cannot write the whole
// listing: the pass ends with error 61 and converts none of the files.
TEST_F(CommandThroughProgram, AListingCutByASizeLimitEndsThePassWithDiskFull) {
  for (int n = 0; n < 600; ++n) {
    WriteHostFile(drive_.Path("TMP/F" + std::to_string(1000 + n) + ".TXT"),
                  "\xFF\xFE"
                  "a\0"s);
  }
  const RunResult result =
      testing::RunBinary("/usr/bin/prlimit", {"--fsize=16384", "--", kProgram},
                         {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}}, "\x1b");
  EXPECT_EQ(result.status, 61) << result.out;
  EXPECT_NE(result.out.find("\r\nDiskette/Festplatte voll in Modul KALMIRON an Adresse "),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("Fertig!"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(drive_.Path("TMP/ANSI")));
}

// On the console the interpreter runs on a terminal of its own: Ctrl-C and
// Ctrl-\ typed there end it by its signal, and the program then stops with
// 128 + that signal; Ctrl-Z there stops nothing, and the pass goes on. The
// interpreter does not read it, so it is the key that ends the program then.
TEST_F(CommandThroughProgram, KeysTypedDuringACommandOnTheConsole) {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  PlaceInterpreter(
      "case \"$1\" in\n"
      "  *dir*) : > STARTED; sleep 1; sleep 1; : > TMP/DIRLIST.TMP ;;\n"
      "  *) : > MD.RAN ;;\n"
      "esac\n");
  struct Case {
    std::string key;
    int status;  // -1: the pass ends as usual
  };
  for (const Case& c : {Case{"C-c", 128 + SIGINT}, Case{"C-\\", 128 + SIGQUIT}, Case{"C-z", -1}}) {
    SCOPED_TRACE(c.key);
    std::filesystem::remove(drive_.Path("STARTED"));
    testing::WatchedProgram program(kProgram,
                                    {"KALMIRON_DRIVE_C=" + drive_.Root(), "COMSPEC=C:\\SHELL.SH"});
    ASSERT_TRUE(AwaitFile(drive_.Path("STARTED")));
    program.Pane().SendKeys({c.key});
    testing::ExpectEndedAndRestored(program, c.status < 0 ? 0 : c.status);
    // The directory command runs after the listing's.
    EXPECT_EQ(std::filesystem::exists(drive_.Path("MD.RAN")), c.status < 0);
    std::filesystem::remove(drive_.Path("MD.RAN"));
  }
}

}  // namespace
}  // namespace kal
