#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/host/host_console.h"
#include "platform/host/host_posix.h"
#include "platform/host/host_text.h"
#include "platform/host/host_wait_posix.h"

namespace kal::platform {

static_assert(kBrokenPipeSignal == SIGPIPE);
namespace {

volatile std::sig_atomic_t StopSignal = 0;

void RecordSignal(int signal) { StopSignal = signal; }

// The stop signals with names of their own; the real-time signals follow.
constexpr int kNamedStopSignals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGUSR1, SIGUSR2, SIGALRM,
                                     SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGIO,   SIGSTKFLT};

// The stop signals added to `set`.
void AddStopSignals(sigset_t* set) {
  for (const int signal : kNamedStopSignals) sigaddset(set, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(set, signal);
}

// True when `fd` takes a write of PIPE_BUF bytes at once.
bool WritableNow(int fd) {
  pollfd writable{fd, POLLOUT, 0};
  return poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT) != 0;
}

// The redraw every wait makes before it sleeps (SetWaitRedraw), or nullptr.
void (*WaitRedraw)() = nullptr;

// While it lives, the wake signals (the stop signals and SIGWINCH) are held
// back; Poll lets them through while it sleeps.
class HeldWakeSignals {
 public:
  HeldWakeSignals() {
    sigset_t held;
    sigemptyset(&held);
    AddStopSignals(&held);
    sigaddset(&held, SIGWINCH);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  HeldWakeSignals(const HeldWakeSignals&) = delete;
  HeldWakeSignals& operator=(const HeldWakeSignals&) = delete;
  ~HeldWakeSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

  int Poll(pollfd* fds, nfds_t count, int milliseconds) const {
    const timespec limit{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    return ppoll(fds, count, milliseconds < 0 ? nullptr : &limit, &previous_);
  }

 private:
  sigset_t previous_;  ///< the signal mask from before
};

}  // namespace

bool IsClosedPipe(const HostFailure& failure) { return failure.code == EPIPE; }

bool IsInterruptedWrite(const HostFailure& failure) { return failure.code == EINTR; }

std::string StopStatusHelp() {
  return HostText(
      "  128+n    ended by signal n (129 SIGHUP, 130 SIGINT, 143 SIGTERM),\n"
      "           141 when standard output went away\n");
}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

namespace {

/// The environment entry that names the program's terminal for its children.
constexpr char kScreenTerminal[] = "KALMIRON_SCREEN_TERMINAL";

/// The identity of the terminal `fd`, as the entry holds it; empty when it is none.
std::string TerminalIdentity(int fd) {
  struct stat status {};
  if (isatty(fd) != 1 || fstat(fd, &status) != 0) return {};
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" +
         std::to_string(status.st_rdev);
}

}  // namespace

bool StreamIsStartersTerminal(StandardStream stream) {
  const char* marked = std::getenv(kScreenTerminal);
  const std::string identity = TerminalIdentity(DescriptorOf(stream));
  return marked != nullptr && !identity.empty() && identity == marked;
}

void MarkScreenTerminal(int fd) {
  const std::string identity = TerminalIdentity(fd);
  if (!identity.empty()) setenv(kScreenTerminal, identity.c_str(), 1);
}

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns so the stop is seen
  sigset_t stops;
  sigemptyset(&stops);
  AddStopSignals(&stops);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&stops, signal) == 1) sigaction(signal, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool StandardErrorIsStandardOutput() {
  struct stat output {
  }, error{};
  return fstat(STDOUT_FILENO, &output) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
         output.st_dev == error.st_dev && output.st_ino == error.st_ino;
}

bool StandardOutputIsStoredFile() {
  struct stat output {};
  return fstat(STDOUT_FILENO, &output) == 0 && (S_ISREG(output.st_mode) || S_ISBLK(output.st_mode));
}

int PendingStopSignal() { return StopSignal; }

void SetWaitRedraw(void (*redraw)()) { WaitRedraw = redraw; }

int AwaitWake(pollfd* fds, nfds_t count, int milliseconds, const WaitLook& look) {
  const HeldWakeSignals held;
  if (WaitRedraw != nullptr) WaitRedraw();
  const std::optional<int> limit = look(milliseconds);
  if (!limit) {
    errno = EINTR;
    return -1;
  }
  return held.Poll(fds, count, *limit);
}

HostFailure WriteBytes(StandardStream stream, std::string_view bytes) {
  const int fd = DescriptorOf(stream);
  while (!bytes.empty()) {
    // After a stop signal only what the stream takes at once: a pipe that
    // shows itself writable takes PIPE_BUF bytes without waiting.
    const bool stopping = PendingStopSignal() != 0;
    if (stopping && !WritableNow(fd)) return FailureOfErrno(EINTR, false);
    const std::size_t size =
        stopping ? std::min<std::size_t>(bytes.size(), PIPE_BUF) : bytes.size();
    const ssize_t n = write(fd, bytes.data(), size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailureOfErrno(errno, false);
    if (n == 0) return FailureOfErrno(ENOSPC, false);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void Sleep(int milliseconds) {
  timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&delay, nullptr);
}

}  // namespace kal::platform
