// The bundled interpreter's texts are code page 437 for the program that runs
// it (its screen, a listing file) and in the locale's character set for a
// person: on a terminal of one's own, and on standard error.

#include <gtest/gtest.h>

#include "tests/test_support.h"
#include "tests/tmux_pane.h"

namespace kal {
namespace {

using testing::RunBinary;
using testing::ShellQuoted;
using testing::TempDrive;
using testing::TmuxPane;

class InterpreterText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxAvailable()) GTEST_SKIP() << "no tmux";
    testing::WriteHostFile(drive_.Path("TMP/\xC3\xBC"
                                       "bersicht.txt"),
                           testing::Hex("FF FE 61 00"));
  }
  TempDrive drive_;
};

// A person's terminal in a UTF-8 and an ASCII locale; a file or a pipe gets
// the listing's code page 437 bytes.
TEST_F(InterpreterText, ARunByAPersonIsInTheTerminalsCharacterSet) {
  struct Case {
    std::string locale;
    std::string heading, entry;  ///< as the terminal shows them
  };
  for (const Case& c : {Case{"C.UTF-8", " Datentr\xC3\xA4ger in Laufwerk C:",
                             "\xC3\xBC"
                             "BERSI~1 TXT"},
                        Case{"C", " Datentrager in Laufwerk C:", "uBERSI~1 TXT"}}) {
    SCOPED_TRACE(c.locale);
    const TmuxPane pane(
        ShellQuoted(testing::kInterpreter) + " /C 'dir c:\\tmp'; echo EXIT=$?; exec sleep 600",
        {"KALMIRON_DRIVE_C=" + drive_.Root(), "LC_ALL=" + c.locale});
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("EXIT=0")) << pane.Screen();
    const std::string screen = pane.Screen();
    EXPECT_NE(screen.find(c.heading), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.entry), std::string::npos) << screen;
  }
  const testing::RunResult listed =
      RunBinary(testing::kInterpreter, {"/C", "dir c:\\tmp"},
                {{"KALMIRON_DRIVE_C", drive_.Root()}, {"LC_ALL", "C.UTF-8"}});
  EXPECT_NE(listed.out.find(" Datentr\x84"
                            "ger in Laufwerk C:"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("\x81"
                            "BERSI~1 TXT"),
            std::string::npos)
      << listed.out;
  // Its messages on standard error are in the locale's set.
  const testing::RunResult refused =
      RunBinary(testing::kInterpreter, {"/C", "dir d:\\ > C:\\OUT.TMP"},
                {{"KALMIRON_DRIVE_C", drive_.Root()}, {"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(refused.err, "Ung\xC3\xBCltige Laufwerksangabe\r\n");
}

// Run by the program on its screen, the interpreter writes code page 437,
// also an interpreter that COMSPEC's own script starts there, and also what
// it writes to standard error there.
TEST_F(InterpreterText, ARunByTheProgramIsInCodePage437OnItsScreen) {
  const std::string interpreter = ShellQuoted(testing::kInterpreter);
  testing::WriteHostFile(
      drive_.Path("SHELL.SH"),
      "#!/bin/sh\n" + interpreter + " /C 'dir d:\\ > C:\\X.TMP'\nexec " + interpreter + " \"$@\"\n",
      0755);
  const TmuxPane pane(ShellQuoted(testing::kProgram) + "; exec sleep 600",
                      {"KALMIRON_DRIVE_C=" + drive_.Root(), "COMSPEC=C:\\SHELL.SH", "TERM=xterm"});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitForText("Fertig!")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Ung\xC3\xBCltige Laufwerksangabe"), std::string::npos)
      << pane.Screen();
}

}  // namespace
}  // namespace kal
