// Keys typed while a command runs on the console go to the interpreter's
// terminal; what the interpreter leaves unread is not lost but waits for the
// program's next key poll, as the keys in a PC's keyboard buffer do. Watched
// on a real terminal (tmux) with an interpreter whose directory command waits
// without reading while the test types.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shown_texts.h"
#include "tests/test_support.h"
#include "tests/tmux_pane.h"

namespace kal {
namespace {

using testing::AwaitFile;
using testing::kKeyPromptUp;
using testing::kProgram;
using testing::ReadHostFile;
using testing::TmuxPane;
using testing::WatchedProgram;

// The interpreter: its listing is empty; its directory command notes each
// call in MD.LOG and, the first time only, reads a line into LINE.OUT when
// READ is there, shows "WARTE", creates WAITING and waits until GO is there.
constexpr std::string_view kInterpreter =
    "case \"$1\" in\n"
    "  *dir*) : > TMP/DIRLIST.TMP ;;\n"
    "  *) echo MD >> MD.LOG\n"
    "     if [ ! -e ONCE ]; then\n"
    "       : > ONCE\n"
    "       if [ -e READ ]; then : > READING; read line; printf '%s\\n' \"$line\" > LINE.OUT; fi\n"
    "       printf WARTE; : > WAITING\n"
    "       while [ ! -e GO ]; do sleep 0.02; done\n"
    "     fi ;;\n"
    "esac\n";

// When and where the key is typed.
enum class Moment {
  kWhileTheCommandRunsOnTheConsole,
  kAheadOfTheProgram,  // on the terminal in its normal mode, before the program starts
  kWhileTheCommandSharesTheTerminal,  // the program's output goes into a file
};

class KeptKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
    testing::WriteHostFile(drive_.Path("SHELL.SH"), "#!/bin/sh\n" + std::string(kInterpreter),
                           0755);
    // Shows "BEREIT", creates WAITING and starts the program once GO is there.
    testing::WriteHostFile(drive_.Path("AHEAD.SH"),
                           "#!/bin/sh\ncd " + testing::ShellQuoted(drive_.Root()) +
                               "\nprintf BEREIT; : > WAITING\n"
                               "while [ ! -e GO ]; do sleep 0.02; done\nexec " +
                               testing::ShellQuoted(kProgram) + "\n",
                           0755);
  }

  std::vector<std::string> Environment() const {
    return {"KALMIRON_DRIVE_C=" + drive_.Root(), "COMSPEC=C:\\SHELL.SH"};
  }

  // Sends `key` once WAITING is there and `shown` is on the pane, and makes
  // sure it has reached the terminal (its echo moves the cursor) before the
  // test goes on.
  void TypeWhileWaiting(const TmuxPane& pane, std::string_view shown, const std::string& key,
                        bool literal) const {
    ASSERT_TRUE(AwaitFile(drive_.Path("WAITING")));
    ASSERT_TRUE(pane.WaitForText(shown)) << pane.Screen();
    const std::string cursor = pane.Format("#{cursor_x},#{cursor_y}");
    pane.SendKeys({key}, literal);
    ASSERT_TRUE(TmuxPane::WaitUntil([&] {
      return pane.Format("#{cursor_x},#{cursor_y}") != cursor;
    })) << "no echo of "
        << key;
  }

  int DirectoryCommands() const {
    const std::string log = ReadHostFile(drive_.Path("MD.LOG")).value_or("");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  // Types `key` at `moment`, lets the program go on and checks that the key
  // prompt at the end of the pass took it: Enter starts a second pass, which
  // Escape ends; any other key ends the program after the first.
  void ExpectTheKeyPromptTakes(Moment moment, const std::string& key, bool literal,
                               bool secondPass) {
    for (const char* name : {"ONCE", "GO", "MD.LOG", "WAITING", "STATUS"})
      std::filesystem::remove(drive_.Path(name));
    if (moment == Moment::kWhileTheCommandSharesTheTerminal) {
      const std::string screen = drive_.Path("SCREEN.OUT");
      const TmuxPane pane(
          "trap '' INT; env KALMIRON_DRIVE_C=" + testing::ShellQuoted(drive_.Root()) +
              " COMSPEC='C:\\SHELL.SH' " + testing::ShellQuoted(kProgram) + " > " +
              testing::ShellQuoted(screen) + "; echo $? > " +
              testing::ShellQuoted(drive_.Path("STATUS")) + "; exec sleep 600",
          {});
      TypeWhileWaiting(pane, "", key, literal);
      testing::WriteHostFile(drive_.Path("GO"), "");
      if (secondPass) {
        ASSERT_TRUE(TmuxPane::WaitUntil([&] { return DirectoryCommands() == 2; }));
        ASSERT_TRUE(TmuxPane::WaitUntil([&] {
          const std::string shown = ReadHostFile(screen).value_or("");
          return shown.find(kKeyPromptUp) != shown.rfind(kKeyPromptUp);
        }));
        pane.SendKeys({"Escape"});
      }
      ASSERT_TRUE(AwaitFile(drive_.Path("STATUS")));
      EXPECT_EQ(ReadHostFile(drive_.Path("STATUS")), "0\n");
    } else {
      const bool ahead = moment == Moment::kAheadOfTheProgram;
      if (ahead) testing::WriteHostFile(drive_.Path("ONCE"), "");  // the command does not wait
      WatchedProgram program(ahead ? drive_.Path("AHEAD.SH") : kProgram, Environment());
      TmuxPane& pane = program.Pane();
      TypeWhileWaiting(pane, ahead ? "BEREIT" : "WARTE", key, literal);
      testing::WriteHostFile(drive_.Path("GO"), "");
      if (secondPass) {
        ASSERT_TRUE(TmuxPane::WaitUntil([&] { return DirectoryCommands() == 2; })) << pane.Screen();
        ASSERT_TRUE(pane.WaitForText(kKeyPromptUp)) << pane.Screen();
        pane.SendKeys({"Escape"});
      }
      testing::ExpectEndedAndRestored(program, 0);
    }
    EXPECT_EQ(DirectoryCommands(), secondPass ? 2 : 1);
  }

  testing::TempDrive drive_;
};

// Enter, typed while the command ran, is the key of the prompt at the end of
// the pass: a second pass follows. Any other key ends the program there, Ctrl-J
// too, which the interpreter's terminal holds as the same line end as Enter.
TEST_F(KeptKeys, AKeyTypedWhileTheCommandRanAnswersTheKeyPrompt) {
  struct Case {
    std::string key;  // tmux key name, or text with `literal`
    bool literal;
    bool secondPass;
  };
  for (const Case& c : {Case{"Enter", false, true}, Case{"x", true, false},
                        Case{"F1", false, false}, Case{"C-j", false, false}}) {
    SCOPED_TRACE(c.key);
    ExpectTheKeyPromptTakes(Moment::kWhileTheCommandRunsOnTheConsole, c.key, c.literal,
                            c.secondPass);
  }
}

// The same holds for keys that wait in the terminal itself, typed in its
// normal mode: ahead of the program, or while a command shares the terminal.
// There a line end is Enter, as it was on the terminal (Ctrl-J too).
TEST_F(KeptKeys, KeysWaitingInTheTerminalInItsNormalModeAreTheKeysTyped) {
  for (const Moment moment :
       {Moment::kAheadOfTheProgram, Moment::kWhileTheCommandSharesTheTerminal}) {
    for (const bool enter : {true, false}) {
      SCOPED_TRACE(std::string(moment == Moment::kAheadOfTheProgram ? "ahead" : "shared") +
                   (enter ? ", Enter" : ", x"));
      ExpectTheKeyPromptTakes(moment, enter ? "Enter" : "x", !enter, enter);
    }
  }
}

// What the interpreter reads is its own; only the rest is left for the prompt.
TEST_F(KeptKeys, WhatTheInterpreterReadsIsNotGivenBack) {
  testing::WriteHostFile(drive_.Path("READ"), "");
  WatchedProgram program(kProgram, Environment());
  TmuxPane& pane = program.Pane();
  ASSERT_TRUE(AwaitFile(drive_.Path("READING")));
  pane.SendKeys({"abc"}, /*literal=*/true);
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(AwaitFile(drive_.Path("LINE.OUT")));
  EXPECT_EQ(ReadHostFile(drive_.Path("LINE.OUT")), "abc\n");
  TypeWhileWaiting(pane, "WARTE", "Enter", false);
  testing::WriteHostFile(drive_.Path("GO"), "");
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return DirectoryCommands() == 2; })) << pane.Screen();
  ASSERT_TRUE(pane.WaitForText(kKeyPromptUp)) << pane.Screen();
  pane.SendKeys({"Escape"});
  testing::ExpectEndedAndRestored(program, 0);
}

}  // namespace
}  // namespace kal
