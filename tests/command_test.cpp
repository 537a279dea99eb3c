// Command execution through the real kalmiron: what the interpreter is given,
// signals while it runs, and, on a real terminal (tmux), the interpreter on a
// pseudo-terminal of its own whose output lands on the program's screen.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "command/test_support.h"

namespace kal {
namespace {

using testing::AwaitFile;
using testing::ReadHostFile;
using testing::RunResult;
using testing::StartedBinary;
using testing::WriteHostFile;

const std::string kProgram = KALMIRON_BINARY_DIR "/kalmiron";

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

// An interpreter that waits in its listing command until a signal comes, notes
// the signal in GOT.SIG and then writes an empty listing.
const std::string kWaitingInterpreter =
    "case \"$1\" in *dir*)\n"
    "  for s in TERM HUP INT; do trap \"echo $s > GOT.SIG; kill \\$pid; : > TMP/DIRLIST.TMP; exit 0\" $s; done\n"
    "  sleep 30 & pid=$!\n"
    "  : > STARTED\n"
    "  wait $pid ;;\n"
    "esac\n";

TEST_F(CommandThroughProgram, StopSignalIsPassedToTheInterpreterAndThenStopsTheProgram) {
  PlaceInterpreter(kWaitingInterpreter);
  for (const auto& [signal, name] : std::vector<std::pair<int, std::string>>{{SIGTERM, "TERM"}, {SIGHUP, "HUP"}}) {
    std::filesystem::remove(drive_.Path("STARTED"));
    StartedBinary program(kProgram, {}, Environment(), "\x1b");
    ASSERT_TRUE(AwaitFile(drive_.Path("STARTED"))) << name;
    kill(program.Pid(), signal);
    const RunResult result = program.Wait();
    EXPECT_EQ(result.status, 128 + signal) << name;
    EXPECT_EQ(ReadHostFile(drive_.Path("GOT.SIG")), name + "\n");
  }
}

// A Ctrl-C typed on the terminal signals the whole foreground process group;
// off the console program and interpreter share it, and only the interpreter
// may take the signal: the program goes on with its pass.
TEST_F(CommandThroughProgram, InterruptToTheProcessGroupReachesOnlyTheInterpreter) {
  PlaceInterpreter(kWaitingInterpreter);
  StartedBinary program(kProgram, {}, Environment(), "\x1b", /*ownProcessGroup=*/true);
  ASSERT_TRUE(AwaitFile(drive_.Path("STARTED")));
  kill(-program.Pid(), SIGINT);
  const RunResult result = program.Wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadHostFile(drive_.Path("GOT.SIG")), "INT\n");
  EXPECT_NE(result.out.find("Fertig!"), std::string::npos);
}

// A tmux server of its own with one 80 x 25 window.
class Tmux {
 public:
  explicit Tmux(const testing::TempDirectory& scratch)
      : socket_("kalmiron-command-test-" + std::to_string(getpid())), config_(scratch.Path("tmux.conf")) {
    WriteHostFile(config_, "set -g status off\nset -g remain-on-exit on\n");
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  /// Ends the server and waits (at most 5 s) until the program in its window
  /// has ended too, so that nothing writes to the drive any more.
  ~Tmux() {
    const std::string pane = Run({"display-message", "-p", "-t", "k", "#{pane_pid}"}).out;
    Run({"kill-server"});
    const pid_t program = static_cast<pid_t>(std::atol(pane.c_str()));
    for (int tenths = 0; program > 0 && kill(program, 0) == 0 && tenths < 50; ++tenths) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  RunResult Run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-L", socket_, "-f", config_});
    return testing::RunBinary("/usr/bin/tmux", arguments, {});
  }

  /// The window's rows as text.
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    std::istringstream text(Run({"capture-pane", "-p", "-t", "k"}).out);
    for (std::string row; std::getline(text, row);) rows.push_back(row);
    return rows;
  }

  /// Waits until `shown` holds for the screen, at most 20 s.
  bool AwaitScreen(const std::function<bool(const std::vector<std::string>&)>& shown) const {
    for (int tenths = 0; tenths < 200; ++tenths) {
      if (shown(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string socket_;
  std::string config_;
};

bool Shows(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& row : rows) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(CommandThroughProgram, OnTheConsoleTheInterpreterRunsOnItsOwnTerminalAndWritesIntoTheScreen) {
  // The listing command notes its terminal; the directory command writes a
  // line longer than the program's repaint of row 12 and reads a typed line.
  PlaceInterpreter(
      "case \"$1\" in\n"
      "  *dir*) : > TMP/DIRLIST.TMP; stty size > SIZE.OUT; [ -t 0 ] && [ -t 1 ] && echo yes > TTY.OUT ;;\n"
      "  *) printf 'CHILD-OUTPUT-ON-ROW-12-REACHES-COLUMN-44\\r\\n'; read line; printf '%s\\n' \"$line\" > TYPED.OUT ;;\n"
      "esac\n");
  testing::TempDirectory scratch;
  Tmux tmux(scratch);
  const RunResult started = tmux.Run({"new-session", "-d", "-s", "k", "-x", "80", "-y", "25", "-e",
                                      "KALMIRON_DRIVE_C=" + drive_.Root(), "-e", "COMSPEC=C:\\SHELL.SH", kProgram});
  ASSERT_EQ(started.status, 0) << started.err;

  ASSERT_TRUE(tmux.AwaitScreen([](const auto& rows) { return Shows(rows, "CHILD-OUTPUT-ON-ROW-12"); }))
      << ::testing::PrintToString(tmux.Screen());
  tmux.Run({"send-keys", "-t", "k", "-l", "hello"});
  tmux.Run({"send-keys", "-t", "k", "Enter"});
  ASSERT_TRUE(AwaitFile(drive_.Path("TYPED.OUT")));
  EXPECT_EQ(ReadHostFile(drive_.Path("TYPED.OUT")), "hello\n");
  EXPECT_EQ(ReadHostFile(drive_.Path("SIZE.OUT")), "25 80\n");
  EXPECT_EQ(ReadHostFile(drive_.Path("TTY.OUT")), "yes\n");

  // After the pass: row 12 keeps what the repaint of columns 1-31 left of the
  // child's line, and the echo of the typed line stands on row 13.
  ASSERT_TRUE(tmux.AwaitScreen([](const auto& rows) { return Shows(rows, "[beliebige Taste]"); }))
      << ::testing::PrintToString(tmux.Screen());
  const std::vector<std::string> rows = tmux.Screen();
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[11].substr(0, 40), std::string(31, ' ') + "COLUMN-44") << rows[11];
  EXPECT_EQ(rows[12].substr(0, 5), "hello") << rows[12];

  // The window's end is seen before its exit status is: wait for the status
  // (or the signal that ended the program).
  tmux.Run({"send-keys", "-t", "k", "Escape"});
  const auto end = [&] {
    return tmux.Run({"display-message", "-p", "-t", "k", "#{pane_dead_status}|#{pane_dead_signal}"}).out;
  };
  ASSERT_TRUE(tmux.AwaitScreen([&](const auto&) { return end() != "|\n"; }));
  EXPECT_EQ(end(), "0|\n");
}

// Keys from a terminal, output into a file: the child shares the terminal,
// which the program hands back in its normal mode while the child runs, so the
// child reads a typed line and a typed Ctrl-C ends the child, not the program.
TEST_F(CommandThroughProgram, OffTheConsoleTheInterpreterSharesTheKeyboardInItsNormalMode) {
  PlaceInterpreter(
      "case \"$1\" in\n"
      "  *dir*) : > TMP/DIRLIST.TMP ;;\n"
      "  *) : > READING; read line; printf '%s\\n' \"$line\" > TYPED.OUT; : > STARTED; exec sleep 30 ;;\n"
      "esac\n");
  testing::TempDirectory scratch;
  Tmux tmux(scratch);
  const RunResult started =
      tmux.Run({"new-session", "-d", "-s", "k", "-x", "80", "-y", "25", "-e", "KALMIRON_DRIVE_C=" + drive_.Root(),
                "-e", "COMSPEC=C:\\SHELL.SH", "exec " + kProgram + " > " + scratch.Path("screen.out")});
  ASSERT_EQ(started.status, 0) << started.err;

  ASSERT_TRUE(AwaitFile(drive_.Path("READING")));
  tmux.Run({"send-keys", "-t", "k", "-l", "hello"});
  tmux.Run({"send-keys", "-t", "k", "Enter"});
  ASSERT_TRUE(AwaitFile(drive_.Path("STARTED")));
  EXPECT_EQ(ReadHostFile(drive_.Path("TYPED.OUT")), "hello\n");
  tmux.Run({"send-keys", "-t", "k", "C-c"});
  ASSERT_TRUE(tmux.AwaitScreen([&](const auto&) {
    return ReadHostFile(scratch.Path("screen.out")).value_or("").find("[beliebige Taste]") != std::string::npos;
  }));

  tmux.Run({"send-keys", "-t", "k", "Escape"});
  const auto end = [&] {
    return tmux.Run({"display-message", "-p", "-t", "k", "#{pane_dead_status}|#{pane_dead_signal}"}).out;
  };
  ASSERT_TRUE(tmux.AwaitScreen([&](const auto&) { return end() != "|\n"; }));
  EXPECT_EQ(end(), "0|\n");
}

}  // namespace
}  // namespace kal
