#pragma once
// A real terminal for tests: a tmux server of its own (its socket in a
// temporary directory of its own, removed with it; no configuration) with one
// pane running a shell command, and readers for what the pane shows: its text,
// and each cell's colours and attributes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace kal::testing {

/// What a finished program wrote to standard output, and its exit status.
struct ProgramResult {
  int status = -1;
  std::string output;
};

/// Runs `argv` (found on PATH) directly, without a shell, with `environment`
/// (NAME=value entries), and collects its standard output when `capture` is
/// set. A program that may leave a daemon behind (a tmux command that starts
/// the server) must not capture: the daemon would keep the pipe open.
inline ProgramResult RunProgram(const std::vector<std::string>& argv,
                                const std::vector<std::string>& environment, bool capture = true) {
  ProgramResult result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned == 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
      else if (errno != EINTR)
        break;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipeEnds[0]);
  return result;
}

/// This process's environment without the entries that tie tmux to an
/// enclosing tmux session.
inline std::vector<std::string> EnvironmentForTmux() {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE=")) continue;
    environment.emplace_back(entry);
  }
  return environment;
}

/// True when tmux can be run.
inline bool TmuxAvailable() { return RunProgram({"tmux", "-V"}, EnvironmentForTmux()).status == 0; }

/// `text` quoted for a POSIX shell.
inline std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

/// `text` as a pane's row gives it: tmux drops the blanks at the end of a row.
inline std::string_view WithoutTrailingBlanks(std::string_view text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

/// One cell as the pane shows it; colours are terminal colour numbers, -1 for
/// the terminal's default.
struct PaneCell {
  std::string text = " ";
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

/// A pane's cells by 0-based row and column.
using PaneCells = std::vector<std::vector<PaneCell>>;

/// Reads the output of `capture-pane -p -e` into cells, each row padded to
/// `width` with default cells.
inline PaneCells ParseCapturedCells(std::string_view captured, int width) {
  PaneCells rows(1);
  PaneCell pen;
  std::size_t i = 0;
  while (i < captured.size()) {
    const char c = captured[i];
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == '\x1B' && i + 1 < captured.size() && captured[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E)) ++end;
      if (end < captured.size() && captured[end] == 'm') {
        std::vector<int> codes;
        std::string field;
        for (std::size_t k = i + 2; k <= end; ++k) {
          if (captured[k] == ';' || k == end) {
            codes.push_back(field.empty() ? 0 : std::atoi(field.c_str()));
            field.clear();
          } else {
            field += captured[k];
          }
        }
        for (std::size_t k = 0; k < codes.size(); ++k) {
          const int code = codes[k];
          if (code == 0)
            pen = PaneCell{};
          else if (code == 1)
            pen.bold = true;
          else if (code == 22)
            pen.bold = false;
          else if (code == 5)
            pen.blink = true;
          else if (code == 25)
            pen.blink = false;
          else if (code == 7)
            pen.reverse = true;
          else if (code == 27)
            pen.reverse = false;
          else if (code >= 30 && code <= 37)
            pen.foreground = code - 30;
          else if (code >= 90 && code <= 97)
            pen.foreground = code - 90 + 8;
          else if (code == 39)
            pen.foreground = -1;
          else if (code >= 40 && code <= 47)
            pen.background = code - 40;
          else if (code >= 100 && code <= 107)
            pen.background = code - 100 + 8;
          else if (code == 49)
            pen.background = -1;
          else if ((code == 38 || code == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
            (code == 38 ? pen.foreground : pen.background) = codes[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    std::size_t length = 1;  // one UTF-8 character
    while (i + length < captured.size() &&
           (static_cast<unsigned char>(captured[i + length]) & 0xC0) == 0x80)
      ++length;
    PaneCell cell = pen;
    cell.text = std::string(captured.substr(i, length));
    rows.back().push_back(cell);
    i += length;
  }
  if (!rows.empty() && rows.back().empty()) rows.pop_back();
  for (auto& row : rows) {
    PaneCell blank;
    blank.foreground = -1;
    while (static_cast<int>(row.size()) < width) row.push_back(blank);
  }
  return rows;
}

/// A detached tmux session of its own with one pane of `width` × `height`
/// running `command` through the shell, in a UTF-8 locale unless `environment`
/// says otherwise. The server ends with the object, and its socket goes with
/// the object's directory, so no test leaves one in tmux's directory.
class TmuxPane {
 public:
  TmuxPane(const std::string& command, const std::vector<std::string>& environment, int width = 80,
           int height = 25)
      : socket_(socketDirectory_.Path("tmux")) {
    std::vector<std::string> args = {
        "new-session",          "-d", "-x",  std::to_string(width), "-y",
        std::to_string(height), "-s", "main"};
    std::vector<std::string> entries = environment;
    for (const std::string name : {"LANG", "LC_ALL"}) {
      const bool given = std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
        return e.starts_with(name + "=");
      });
      if (!given) entries.push_back(name + "=C.UTF-8");
    }
    for (const std::string& e : entries) {
      args.push_back("-e");
      args.push_back(e);
    }
    args.push_back(command);
    started_ = Tmux(args, false).status == 0;
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;
  ~TmuxPane() { Tmux({"kill-server"}, false); }

  /// True when the session came up.
  bool Started() const { return started_; }

  /// The host path of the server's socket.
  const std::string& Socket() const { return socket_; }

  /// Runs a tmux command against this server, collecting its output when
  /// `capture` is set.
  ProgramResult Tmux(const std::vector<std::string>& args, bool capture = true) const {
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, EnvironmentForTmux(), capture);
  }

  /// The pane's rows as text (trailing blanks dropped by tmux).
  std::vector<std::string> Rows() const {
    const std::string text = Tmux({"capture-pane", "-p", "-t", "main"}).output;
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      rows.push_back(text.substr(start, end - start));
    }
    return rows;
  }

  /// All rows as one text, for looking for something anywhere on the pane.
  std::string Screen() const {
    std::string all;
    for (const std::string& row : Rows()) all += row + "\n";
    return all;
  }

  /// The pane's cells with their colours.
  PaneCells Cells() const {
    return ParseCapturedCells(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"}).output,
                              Width());
  }

  /// A tmux format evaluated for the pane ("#{cursor_x}").
  std::string Format(const std::string& format) const {
    std::string value = Tmux({"display-message", "-p", "-t", "main", format}).output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  int Width() const { return std::atoi(Format("#{pane_width}").c_str()); }

  /// Sends keys by tmux's names ("Enter", "F1", "C-c") or, with `literal`, as text.
  void SendKeys(const std::vector<std::string>& keys, bool literal = false) const {
    std::vector<std::string> args = {"send-keys", "-t", "main"};
    if (literal) args.push_back("-l");
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args, false);
  }

  /// Resizes the window to `width` × `height`.
  void Resize(int width, int height) const {
    Tmux({"resize-window", "-t", "main", "-x", std::to_string(width), "-y", std::to_string(height)},
         false);
  }

  /// Polls `condition` until it holds or `milliseconds` have passed.
  static bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
    return testing::WaitUntil(condition, milliseconds);
  }

  /// Waits until `text` shows anywhere on the pane.
  bool WaitForText(std::string_view text, int milliseconds = 10000) const {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, milliseconds);
  }

 private:
  TempDirectory socketDirectory_;  // declared first: it outlives the server's end
  std::string socket_;
  bool started_ = false;
};

/// A program run in a pane of its own as a user would start it from a shell,
/// with the terminal modes noted by stty before and after it, its process id
/// (the program is exec'd, so signals reach it directly), and its exit status
/// shown as "EXIT=<status>" once it has ended. The pane stays open after that.
class WatchedProgram {
 public:
  /// Runs `program` with `programEnvironment` (NAME=value, TERM included)
  /// added to the pane's environment, which has `paneEnvironment` added.
  WatchedProgram(const std::string& program, const std::vector<std::string>& programEnvironment,
                 const std::vector<std::string>& paneEnvironment = {}, int width = 80,
                 int height = 25) {
    std::string setting;
    for (const std::string& e : programEnvironment) setting += " " + ShellQuoted(e);
    const std::string inner = "echo $$ >" + ShellQuoted(File("pid")) + "; exec env" + setting +
                              " " + ShellQuoted(program);
    const std::string command = "stty -g >" + ShellQuoted(File("before")) + "; sh -c " +
                                ShellQuoted(inner) + "; status=$?; stty -g >" +
                                ShellQuoted(File("after")) + "; echo EXIT=$status; exec sleep 600";
    pane_ = std::make_unique<TmuxPane>(command, paneEnvironment, width, height);
  }
  WatchedProgram(const WatchedProgram&) = delete;
  WatchedProgram& operator=(const WatchedProgram&) = delete;
  ~WatchedProgram() { pane_.reset(); }

  TmuxPane& Pane() { return *pane_; }

  /// The terminal modes (stty -g) before the program started and after it ended.
  std::string ModesBefore() const { return Read("before"); }
  std::string ModesAfter() const { return Read("after"); }

  /// True when the "EXIT=" line after the program is in the terminal's default
  /// colours without attributes, as text written after a clean restore is.
  bool ExitLineInDefaultColours() const {
    for (const std::vector<PaneCell>& row : pane_->Cells()) {
      std::string text;
      for (const PaneCell& cell : row) text += cell.text;
      if (text.rfind("EXIT=", 0) != 0) continue;
      return std::all_of(row.begin(), row.begin() + 5, [](const PaneCell& cell) {
        return cell.foreground == -1 && cell.background == -1 && !cell.bold && !cell.blink &&
               !cell.reverse;
      });
    }
    return false;
  }

  /// The program's process id, 0 before it is known.
  pid_t Pid() const { return static_cast<pid_t>(std::atoi(Read("pid").c_str())); }

  /// Waits for the program to end and gives its exit status.
  std::optional<int> WaitForExit(int milliseconds = 10000) const {
    std::optional<int> status;
    TmuxPane::WaitUntil(
        [&] {
          const std::string screen = pane_->Screen();
          const std::size_t at = screen.rfind("EXIT=");
          if (at != std::string::npos && at + 5 < screen.size() &&
              std::isdigit(static_cast<unsigned char>(screen[at + 5]))) {
            status = std::atoi(screen.c_str() + at + 5);
          }
          return status.has_value();
        },
        milliseconds);
    return status;
  }

 private:
  std::string File(const std::string& name) const { return files_.Path(name); }
  std::string Read(const std::string& name) const { return ReadHostFile(File(name)).value_or(""); }

  TempDirectory files_;  // the notes of the pane's shell
  std::unique_ptr<TmuxPane> pane_;
};

/// Checks that `program` ended with `status` and left the terminal as it
/// found it: main screen, cursor shown, modes as before, the shell's line
/// after it in the default colours, and nothing of the program's screen left.
inline void ExpectEndedAndRestored(WatchedProgram& program, int status) {
  EXPECT_EQ(program.WaitForExit(), std::optional<int>(status)) << program.Pane().Screen();
  EXPECT_EQ(program.Pane().Format("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_TRUE(program.ExitLineInDefaultColours());
  EXPECT_EQ(program.Pane().Screen().find("KALMIRON V1.0"), std::string::npos)
      << program.Pane().Screen();
  EXPECT_FALSE(program.ModesBefore().empty());
  EXPECT_EQ(program.ModesAfter(), program.ModesBefore());
}

}  // namespace kal::testing
