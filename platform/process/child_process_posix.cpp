#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host/host_console.h"
#include "platform/host/host_posix.h"
#include "platform/host/host_wait_posix.h"
#include "platform/host/unread_keys_posix.h"
#include "platform/process/child_process.h"

namespace kal::platform {
namespace {

// Without a pidfd (an old kernel) the end of the child is looked for this often.
constexpr int kFallbackPollMilliseconds = 50;
// Output bytes taken per wait, so a child that writes without pause still lets
// the screen be drawn.
constexpr std::size_t kOutputPerWait = 64 * 1024;
// When a process the child left behind keeps its terminal open, output still
// due is waited for this many times this long after the child's end.
constexpr int kDrainTries = 10;
constexpr int kDrainStepMilliseconds = 10;
// How long a child abandoned by the program gets to end after SIGTERM.
constexpr int kTermGraceMilliseconds = 2000;
// The typed bytes kept to tell the keys left unread: more than the child's
// terminal and its way in can hold.
constexpr std::size_t kTypedKept = 16 * 1024;

/// How a start that failed with `error` counts; the error is its code.
StartResult ResultOfErrno(int error, int* failureCode) {
  *failureCode = error;
  return error == ENOMEM || error == EAGAIN ? StartResult::kOutOfMemory : StartResult::kCannotStart;
}

/// Monotonic milliseconds.
long NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

/// Closes *fd when open and marks it closed.
void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

/// Ends a child whose start failed with `error`, which goes to the parent
/// through `report`.
[[noreturn]] void FailInChild(int report, int error) {
  while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

/// The child's side of a start, between fork and exec (so only calls that
/// are safe there): every signal at its default disposition and none
/// blocked, on a pseudo-terminal a session of its own whose controlling
/// terminal that is, the working directory, then the program: from its open
/// handle where there is one, so the file started is the one the program
/// opened, whatever its path names by now. A failure goes to `report`.
[[noreturn]] void StartInChild(const ChildSpec& request, int terminal, char* const argv[],
                               int report) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  // The C library refuses its own internal signals, which it sets aside itself.
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
  if (terminal >= 0) {
    if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) < 0) FailInChild(report, errno);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      if (dup2(terminal, stream) < 0) FailInChild(report, errno);
    }
  }
  if (chdir(request.workingDirectory.c_str()) != 0) FailInChild(report, errno);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (request.programHandle < 0) {
    execve(request.program.c_str(), argv, environ);
    FailInChild(report, errno);
  }
  const int program = static_cast<int>(request.programHandle);
  fexecve(program, argv, environ);
  // A script is read by its interpreter through the handle (/dev/fd/N), so
  // for one the handle must stay open across the exec; a binary never
  // gets it.
  if (errno == ENOENT && fcntl(program, F_SETFD, 0) == 0) fexecve(program, argv, environ);
  FailInChild(report, errno);
}

/// Starts the child for `request` with `argv`, on the pseudo-terminal whose
/// far side is `terminal` (or -1: on the program's own streams). Every
/// signal is held back until the child has set its own up, so no handler of
/// the program runs in it. 0, or the host's code of why it could not start
/// (a failed exec too).
int StartChild(const ChildSpec& request, int terminal, char* const argv[], pid_t* pid) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    StartInChild(request, terminal, argv, report[1]);
  }
  const int forkError = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return forkError;
  }
  // The report's end closes with the exec; before it, a failure comes.
  int error = 0;
  const ssize_t got = RetryInterrupted([&] { return read(report[0], &error, sizeof error); });
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    RetryInterrupted([&] { return waitpid(child, nullptr, 0); });
    return error != 0 ? error : ENOEXEC;
  }
  *pid = child;
  return 0;
}

// Waits for the child's end at most `milliseconds` (-1: without limit).
bool WaitForEnd(pid_t pid, int pidFd, int milliseconds) {
  if (milliseconds >= 0) {
    if (pidFd < 0) return false;
    pollfd end{pidFd, POLLIN, 0};
    if (poll(&end, 1, milliseconds) <= 0) return false;
  }
  RetryInterrupted([&] { return waitpid(pid, nullptr, 0); });
  return true;
}

}  // namespace

bool ChildReadsConsoleKeys() { return false; }

struct ChildProcess::State {
  pid_t pid = -1;                      ///< the running child, or -1
  int pidFd = -1;                      ///< a pidfd that becomes readable at its end, or -1
  int master = -1;                     ///< the pseudo-terminal's master side, or -1
  int slave = -1;                      ///< its far side, the child's terminal, or -1
  std::string typed;                   ///< the last bytes written to it, oldest first
  bool inputOpen = true;               ///< standard input is worth watching (has not hung up)
  int forwardedSignal = 0;             ///< the stop signal passed on, or 0
  long killAt = 0;                     ///< after that, monotonic milliseconds: SIGKILL
  bool signalsIgnored = false;         ///< SIGINT and SIGQUIT are set aside
  struct sigaction savedInterrupt {};  ///< the program's SIGINT handling
  struct sigaction savedQuit {};       ///< the program's SIGQUIT handling
};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  if (state_->pid < 0) return;
  CloseFd(&state_->master);  // hangs up the child's terminal
  kill(state_->pid, SIGTERM);
  if (!WaitForEnd(state_->pid, state_->pidFd, kTermGraceMilliseconds)) {
    kill(state_->pid, SIGKILL);
    WaitForEnd(state_->pid, state_->pidFd, -1);
  }
  Finish();
}

StartResult ChildProcess::Start(const ChildSpec& request, int* failureCode) {
  if (request.pseudoTerminal) {
    winsize size{kChildRows, kChildColumns, 0, 0};
    if (openpty(&state_->master, &state_->slave, nullptr, nullptr, &size) < 0)
      return ResultOfErrno(errno, failureCode);
    fcntl(state_->master, F_SETFD, FD_CLOEXEC);
    fcntl(state_->slave, F_SETFD, FD_CLOEXEC);
    fcntl(state_->master, F_SETFL, fcntl(state_->master, F_GETFL) | O_NONBLOCK);
    // Ctrl-Z would stop the child, and the program would wait for it forever.
    termios modes{};
    if (tcgetattr(state_->slave, &modes) == 0) {
      modes.c_cc[VSUSP] = _POSIX_VDISABLE;
      tcsetattr(state_->slave, TCSANOW, &modes);
    }
    // The interpreter writes code page 437 for the screen model here.
    MarkScreenTerminal(state_->slave);
  }

  std::string name = request.program;
  std::string argument = request.argument;
  char* const argv[] = {name.data(), argument.data(), nullptr};
  if (!request.pseudoTerminal && (StandardInputIsTerminal() || StandardOutputIsTerminal())) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &state_->savedInterrupt);
    sigaction(SIGQUIT, &ignore, &state_->savedQuit);
    state_->signalsIgnored = true;
  }

  pid_t pid = -1;
  if (const int error = StartChild(request, state_->slave, argv, &pid); error != 0) {
    Finish();
    return ResultOfErrno(error, failureCode);
  }
  // The program keeps its own side of the child's terminal open: the keys in
  // its input queue outlive the child, to be taken back at its end.
  state_->pid = pid;
  // Through syscall: the C library's declaration is not usable from C++ on
  // every supported system. Without it (an old kernel) the wait polls.
  state_->pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return StartResult::kStarted;
}

ChildEvents ChildProcess::Await(bool watchInput, int milliseconds) {
  ChildEvents events;
  if (state_->pid < 0) {
    events.ended = true;
    return events;
  }
  pollfd fds[3];
  nfds_t count = 0;
  if (state_->pidFd >= 0) fds[count++] = {state_->pidFd, POLLIN, 0};
  if (state_->master >= 0) fds[count++] = {state_->master, POLLIN, 0};
  const bool pollInput = watchInput && state_->inputOpen;
  if (pollInput) fds[count++] = {STDIN_FILENO, POLLIN, 0};
  // Without a pidfd the end of the child is looked for on a short timer.
  if (state_->pidFd < 0 && (milliseconds < 0 || milliseconds > kFallbackPollMilliseconds)) {
    milliseconds = kFallbackPollMilliseconds;
  }
  const int ready = AwaitWake(fds, count, milliseconds, [this](int limit) -> std::optional<int> {
    ForwardStopSignal();
    // After a stop signal passed on (also just now), the wait lasts until
    // the child's time is up.
    if (state_->forwardedSignal != 0) {
      const int left = static_cast<int>(std::max(0L, state_->killAt - NowMilliseconds()));
      if (limit < 0 || limit > left) limit = left;
    }
    return limit;
  });
  ForwardStopSignal();
  // A standard input that hung up would end every wait at once: it is let be.
  if (ready > 0 && pollInput && (fds[count - 1].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
      !(fds[count - 1].revents & POLLIN)) {
    state_->inputOpen = false;
  }

  if (state_->master >= 0) ReadOutput(&events.output);
  int status = 0;
  pid_t waited = waitpid(state_->pid, &status, WNOHANG);
  if (waited == 0 && state_->forwardedSignal != 0 && NowMilliseconds() >= state_->killAt) {
    kill(state_->pid, SIGKILL);
    waited = RetryInterrupted([&] { return waitpid(state_->pid, &status, 0); });
  }
  if (waited == state_->pid || (waited < 0 && errno == ECHILD)) {
    if (waited == state_->pid) {
      events.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
      events.endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    state_->pid = -1;
    events.unreadKeys = TakeUnreadKeys();
    // With the program's far side closed, the terminal reports the end of
    // the output once every process of the child has let it go.
    CloseFd(&state_->slave);
    if (state_->master >= 0) DrainOutput(&events.output);
    Finish();
    events.ended = true;
  }
  return events;
}

void ChildProcess::WriteInput(std::string_view bytes) {
  while (state_->master >= 0 && !bytes.empty()) {
    const ssize_t n =
        RetryInterrupted([&] { return write(state_->master, bytes.data(), bytes.size()); });
    if (n <= 0) return;  // the input queue is full or the terminal is gone
    state_->typed.append(bytes.data(), static_cast<std::size_t>(n));
    if (state_->typed.size() > kTypedKept)
      state_->typed.erase(0, state_->typed.size() - kTypedKept);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string ChildProcess::TakeUnreadKeys() {
  if (state_->slave < 0 || state_->typed.empty()) return {};
  // The terminal has worked on the typed bytes as they came, as its modes
  // said (in the normal mode CR became LF, lines could be edited): the keys
  // follow from what it holds and what was typed.
  termios modes{};
  return TakeKeysIntoRawInput(state_->slave, state_->typed, &modes).value_or(std::string());
}

void ChildProcess::ForwardStopSignal() {
  const int signal = PendingStopSignal();
  if (signal == 0 || state_->forwardedSignal != 0) return;
  kill(state_->pid, signal);
  state_->forwardedSignal = signal;
  state_->killAt = NowMilliseconds() + kStopGraceMilliseconds;
}

void ChildProcess::ReadOutput(std::string* output) {
  char buffer[4096];
  while (output->size() < kOutputPerWait) {
    const ssize_t n = RetryInterrupted([&] { return read(state_->master, buffer, sizeof buffer); });
    if (n <= 0) return;
    output->append(buffer, static_cast<std::size_t>(n));
  }
}

void ChildProcess::DrainOutput(std::string* output) {
  char buffer[4096];
  for (int quiet = 0; quiet < kDrainTries;) {
    pollfd readable{state_->master, POLLIN, 0};
    poll(&readable, 1, kDrainStepMilliseconds);
    const ssize_t n = read(state_->master, buffer, sizeof buffer);
    if (n > 0) {
      output->append(buffer, static_cast<std::size_t>(n));
      quiet = 0;
    } else if (n == 0 || errno == EIO) {
      return;  // every writer is gone and everything is read
    } else {
      ++quiet;  // EAGAIN: someone still holds the terminal open
    }
  }
}

void ChildProcess::Finish() {
  CloseFd(&state_->pidFd);
  CloseFd(&state_->slave);
  CloseFd(&state_->master);
  RestoreSignals();
  state_->pid = -1;
  state_->forwardedSignal = 0;
  state_->inputOpen = true;
  state_->typed.clear();
}

void ChildProcess::RestoreSignals() {
  if (!state_->signalsIgnored) return;
  sigaction(SIGINT, &state_->savedInterrupt, nullptr);
  sigaction(SIGQUIT, &state_->savedQuit, nullptr);
  state_->signalsIgnored = false;
}

}  // namespace kal::platform
