#pragma once
// Child processes: started directly with fork and exec (never through a
// shell), waited for without burning CPU, either sharing the program's
// standard streams or on a pseudo-terminal of their own.

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kal::platform {

/// The rest of the first environment entry that begins with exactly `prefix`
/// (byte for byte, so "COMSPEC=" does not match "comspec="), or nothing.
std::optional<std::string> EnvironmentEntry(std::string_view prefix);

/// The host directory that holds the running executable, or nothing when the
/// host cannot tell.
std::optional<std::string> ExecutableDirectory();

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
  /// otherwise share the program's standard input, output and error.
  bool pseudoTerminal = false;
};

/// What one wait brought.
struct ChildEvents {
  std::string output;  ///< bytes the child wrote to its pseudo-terminal
  bool ended = false;  ///< the child has ended and all its output is in `output` or before
};

/// One child process from its start to its end. The child gets the program's
/// environment and every signal at its default disposition.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  /// A child still running is asked to end (SIGTERM) and waited for.
  ~ChildProcess();

  /// Starts the child. While a child that shares the program's terminal runs,
  /// the program ignores SIGINT and SIGQUIT: a Ctrl-C typed there is meant for
  /// the child.
  StartResult Start(const ChildSpec& spec);

  /// Waits until the child writes output, a byte waits on standard input (when
  /// `watchInput`), the child ends, or a stop signal arrives. A stop signal
  /// (SIGTERM, SIGHUP, SIGINT) that has reached the program is passed on to
  /// the child once; the wait then goes on until the child ends.
  ChildEvents Await(bool watchInput);

  /// Writes typed bytes to the child's pseudo-terminal; what its input queue
  /// has no room for is dropped, as a full keyboard buffer drops keys.
  void WriteInput(std::string_view bytes);

 private:
  void ForwardStopSignal();
  void ReadOutput(std::string* output);
  void DrainOutput(std::string* output);
  void Finish();
  void RestoreSignals();

  pid_t pid_ = -1;
  int pidFd_ = -1;
  int master_ = -1;
  bool inputOpen_ = true;
  int forwardedSignal_ = 0;
  bool signalsIgnored_ = false;
  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
};

}  // namespace kal::platform
