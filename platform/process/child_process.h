#pragma once
// Child processes: started directly (never through a shell), waited for
// without burning CPU, either sharing the program's standard streams or on
// the console: a pseudo-terminal of their own (POSIX), or the program's own
// console screen buffer (Windows).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kal::platform {

/// The screen a child on the console gets, its pseudo-terminal's (POSIX) or
/// the console's window (Windows): the program's 80 x 25.
inline constexpr int kChildRows = 25;
inline constexpr int kChildColumns = 80;

/// How long a child gets to end after a stop that reached the program was
/// passed on to it (a signal on POSIX; on Windows a closed console sends it
/// its own close event), before it is killed.
inline constexpr int kStopGraceMilliseconds = 300;

/// How a start went.
enum class StartResult {
  kStarted,
  kCannotStart,  ///< no such file, not executable, not a program, ...
  kOutOfMemory,  ///< the host lacked memory or processes (ENOMEM, EAGAIN)
};

/// What to start and how.
struct ChildSpec {
  std::string program;           ///< host path of the executable
  std::string argument;          ///< the one argument the child gets after its name
  std::string workingDirectory;  ///< host directory the child starts in
  /// Run on a new 80 x 25 pseudo-terminal whose output the program reads;
  /// otherwise share the program's standard input, output and error. Ctrl-C
  /// and Ctrl-\ typed there signal the child; it has no suspend character.
  bool pseudoTerminal = false;
  /// The executable held open (drive/executable.h), started in place of
  /// `program`'s path where the host starts a file by its handle (POSIX), so
  /// the file started is the one opened; -1: by the path.
  std::intptr_t programHandle = -1;
};

/// A cell that a child left on a console screen buffer it shared: a code
/// page 437 code and a PC attribute.
struct ChildCell {
  uint8_t code = ' ';
  uint8_t attribute = 0x07;
};

/// What a child that wrote into the program's own console screen buffer left
/// there: the console did the teletype work itself.
struct ChildScreen {
  std::vector<ChildCell> cells;  ///< 80 x 25, row by row from the top
  int cursorRow = 1;             ///< 1-based, within the 80 x 25
  int cursorColumn = 1;
};

/// Whether a child on the console reads the console's keys itself (a shared
/// console input, Windows) rather than what WriteInput gives it (a
/// pseudo-terminal, POSIX). Keys it leaves unread then stay in the console.
bool ChildReadsConsoleKeys();

/// What one wait brought.
struct ChildEvents {
  std::string output;  ///< bytes the child wrote to its pseudo-terminal
  bool ended = false;  ///< the child has ended and all its output is in `output` or before
  int exitStatus = 0;  ///< once it has ended: the status it exited with
  int endSignal = 0;   ///< once it has ended: the signal that ended it, or 0
  /// Once it has ended: the keys typed to it (WriteInput) that it left
  /// unread, as they were typed, for the program's next key reads.
  std::string unreadKeys;
  /// Once it has ended, when it shared the program's console screen buffer:
  /// the cells and the cursor it left there (its output then comes as these,
  /// never in `output`).
  std::optional<ChildScreen> screen;
};

/// One child process from its start to its end. The child gets the program's
/// environment and every signal at its default disposition (on POSIX the C
/// library's two internal ones, 32 and 33, ignored: it sets them aside in the
/// child and installs its own handlers again when a program uses them).
class ChildProcess {
 public:
  ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  /// A child still running (the program abandons it) is asked to end with
  /// SIGTERM, killed when it has not ended within two seconds, and reaped.
  ~ChildProcess();

  /// Starts the child. While a child that shares the program's terminal runs
  /// (standard input or output is one), the program ignores SIGINT and
  /// SIGQUIT: a Ctrl-C typed there is meant for the child. With neither a
  /// terminal nobody types one, so SIGINT stops the program as SIGTERM does.
  /// A start that fails sets *failureCode to the host's code of its reason
  /// (errno on POSIX, the Windows error code on Windows).
  StartResult Start(const ChildSpec& request, int* failureCode);

  /// Waits until the child writes output, a byte waits on standard input (when
  /// `watchInput`), the child ends, a stop signal arrives, or `milliseconds`
  /// have passed (-1: no limit). A stop signal that has reached the program is
  /// passed on to the child once; a child that has not ended
  /// kStopGraceMilliseconds after it is killed, so the wait for it ends
  /// within a fraction of a second.
  /// A resized terminal is drawn before the wait sleeps (SetWaitRedraw).
  ChildEvents Await(bool watchInput, int milliseconds);

  /// Writes typed bytes to the child's pseudo-terminal; what its input queue
  /// has no room for is dropped, as a full keyboard buffer drops keys. What
  /// the child has not read when it ends is handed back with its end
  /// (ChildEvents::unreadKeys).
  void WriteInput(std::string_view bytes);

 private:
  /// Passes a stop signal that reached the program on to the child, once.
  void ForwardStopSignal();
  /// The typed bytes that the child's terminal still holds at its end, as
  /// the keys they were typed as.
  std::string TakeUnreadKeys();
  /// Appends what the pseudo-terminal holds now (a bounded amount).
  void ReadOutput(std::string* output);
  /// Appends the rest of the output once the child has ended.
  void DrainOutput(std::string* output);
  /// Gives up the handles and puts the program's signal handling back.
  void Finish();
  /// Puts back the SIGINT and SIGQUIT handling that Start set aside.
  void RestoreSignals();

  /// The host's handles and saved signal handling, kept out of this header
  /// so that it names no host type.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kal::platform
