// The program waiting for a key sleeps until something happens. What must
// end or change that wait still does, at once: a key, a resize of the
// terminal, a stop signal; at the key prompt, at the continue prompt and
// while a command runs, with keys from the terminal and from a pipe.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/held_fifo.h"
#include "tests/shown_texts.h"
#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::HeldFifo;
using testing::kKeyPromptUp;
using testing::kProgram;
using testing::ReadHostFile;
using testing::ShellQuoted;
using testing::TmuxPane;

constexpr std::string_view kTooSmall = "Fenster zu klein: 80 x 25 ben\u00F6tigt";

class KeyWait : public ::testing::Test {
 protected:
  // A file for the next pass to convert, so a new pass shows on the screen.
  void PlaceInputFile() const {
    testing::WriteHostFile(drive_.Path("TMP/NEU.TXT"), testing::Utf16("Hallo\r\n"));
  }

  // Shrinks the pane below 80 x 25 and back: the program redraws each time
  // while it waits, the notice first, then the whole screen again as it was.
  static void ExpectRedrawnOnResize(const TmuxPane& pane) {
    const std::vector<std::string> before = pane.Rows();
    ASSERT_EQ(before.size(), 25U);
    pane.Resize(60, 20);
    ASSERT_TRUE(TmuxPane::WaitUntil([&] {
      const std::vector<std::string> rows = pane.Rows();
      return rows.size() == 20 && rows[19].starts_with(kTooSmall);
    })) << pane.Screen();
    pane.Resize(80, 25);
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane.Rows() == before; })) << pane.Screen();
  }

  testing::TempDrive drive_;
};

TEST_F(KeyWait, OnTheConsoleAResizeIsRedrawnAtOnceAndKeysStillArrive) {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  testing::WatchedProgram program(kProgram, {"KALMIRON_DRIVE_C=" + drive_.Root()});
  TmuxPane& pane = program.Pane();
  ASSERT_TRUE(pane.WaitForText(kKeyPromptUp)) << pane.Screen();
  ExpectRedrawnOnResize(pane);

  PlaceInputFile();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Fertig! 1 Datei(en)")) << pane.Screen();
  pane.SendKeys({"Escape"});
  testing::ExpectEndedAndRestored(program, 0);
}

// With standard input from a pipe and standard output on the terminal, the
// wait for the next byte of input redraws a resized terminal too.
TEST_F(KeyWait, WithKeysFromAPipeAResizeIsRedrawnAtOnceAndKeysStillArrive) {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  const HeldFifo keys(drive_.Path("KEYS"));
  ASSERT_TRUE(keys.Ready());
  const TmuxPane pane("exec env KALMIRON_DRIVE_C=" + ShellQuoted(drive_.Root()) + " " +
                          ShellQuoted(kProgram) + " < " + ShellQuoted(keys.Path()),
                      {});
  ASSERT_TRUE(pane.WaitForText(kKeyPromptUp)) << pane.Screen();
  ExpectRedrawnOnResize(pane);

  PlaceInputFile();
  ASSERT_TRUE(keys.Feed("\r"));
  ASSERT_TRUE(pane.WaitForText("Fertig! 1 Datei(en)")) << pane.Screen();
}

// While a command runs on the console the program waits for the child; a
// resize meanwhile is redrawn at once too, though the child writes nothing.
// The interpreter's listing is empty; its MD shows "WARTE" and waits until GO
// is there.
constexpr std::string_view kWaitingInterpreter =
    "#!/bin/sh\n"
    "case \"$1\" in\n"
    "  *dir*) : > TMP/DIRLIST.TMP ;;\n"
    "  *) printf WARTE; while [ ! -e GO ]; do sleep 0.02; done ;;\n"
    "esac\n";

TEST_F(KeyWait, WhileACommandRunsAResizeIsRedrawnAtOnce) {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  testing::WriteHostFile(drive_.Path("SHELL.SH"), std::string(kWaitingInterpreter), 0755);
  testing::WatchedProgram program(kProgram,
                                  {"KALMIRON_DRIVE_C=" + drive_.Root(), "COMSPEC=C:\\SHELL.SH"});
  TmuxPane& pane = program.Pane();
  ASSERT_TRUE(pane.WaitForText("WARTE")) << pane.Screen();
  ExpectRedrawnOnResize(pane);

  testing::WriteHostFile(drive_.Path("GO"), "");
  ASSERT_TRUE(pane.WaitForText(kKeyPromptUp)) << pane.Screen();
  pane.SendKeys({"Escape"});
  testing::ExpectEndedAndRestored(program, 0);
}

// With keys from a pipe nothing is typed to the child, and the wait for it
// alone looks at a resize.
TEST_F(KeyWait, WithKeysFromAPipeAResizeWhileACommandRunsIsRedrawnAtOnce) {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  testing::WriteHostFile(drive_.Path("SHELL.SH"), std::string(kWaitingInterpreter), 0755);
  const HeldFifo keys(drive_.Path("KEYS"));
  ASSERT_TRUE(keys.Ready());
  const TmuxPane pane("exec env KALMIRON_DRIVE_C=" + ShellQuoted(drive_.Root()) +
                          " COMSPEC='C:\\SHELL.SH' " + ShellQuoted(kProgram) + " < " +
                          ShellQuoted(keys.Path()),
                      {});
  ASSERT_TRUE(pane.WaitForText("WARTE")) << pane.Screen();
  ExpectRedrawnOnResize(pane);

  testing::WriteHostFile(drive_.Path("GO"), "");
  ASSERT_TRUE(pane.WaitForText(kKeyPromptUp)) << pane.Screen();
}

// Off the console the program waits in the key poll for a byte that does not
// come; a stop signal ends it at once.
TEST_F(KeyWait, OffTheConsoleAStopSignalEndsTheWaitForAKey) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    const HeldFifo keys(drive_.Path("KEYS"));
    ASSERT_TRUE(keys.Ready());
    const std::string screen = drive_.Path("SCREEN.OUT");
    testing::StartedBinary program(
        "/bin/sh", {"-c", "exec \"$0\" < \"$1\" > \"$2\"", kProgram, keys.Path(), screen},
        {{"KALMIRON_DRIVE_C", drive_.Root()}}, "");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] {
      return ReadHostFile(screen).value_or("").find("[beliebige Taste]") != std::string::npos;
    }));
    ASSERT_EQ(kill(program.Pid(), signal), 0);
    EXPECT_EQ(program.Wait(10).status, 128 + signal);
    unlink(keys.Path().c_str());
  }
}

// The continue prompt after a report waits for its key asleep as well; a key
// ends it, and so does a stop signal.
TEST_F(KeyWait, AtTheContinuePromptAStopSignalEndsTheWait) {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  std::filesystem::remove(drive_.Path("TMP"));  // the pass fails: error 76
  testing::WatchedProgram program(kProgram, {"KALMIRON_DRIVE_C=" + drive_.Root()});
  ASSERT_TRUE(program.Pane().WaitForText(testing::kContinuePrompt)) << program.Pane().Screen();
  ASSERT_GT(program.Pid(), 0);
  ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
  testing::ExpectEndedAndRestored(program, 76);
}

}  // namespace
}  // namespace kal
