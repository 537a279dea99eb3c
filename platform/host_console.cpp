/*
 * Connects the program to its standard streams and to the signals that should stop it.
 * InstallStopSignals makes a stop signal leave its number in a flag, which PendingStopSignal
 * reads. A wait holds the signals with HeldWakeSignals, looks at the flag, then sleeps in Poll,
 * where they can arrive.
 */
#include "platform/host_console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace kal::platform {
namespace {

// Zero means no stop; once set it is never cleared, and a later signal replaces the number.
volatile std::sig_atomic_t StopSignal = 0;

void RecordSignal(int signal) { StopSignal = signal; }

}  // namespace

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns so the stop is seen
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
  // With SIGPIPE ignored, writing to a closed pipe fails with an error that WriteAllBytes returns
  // as false, instead of ending the program.
  std::signal(SIGPIPE, SIG_IGN);
}

bool StandardErrorIsStandardOutput() {
  struct stat output {
  }, error{};
  return fstat(STDOUT_FILENO, &output) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
         output.st_dev == error.st_dev && output.st_ino == error.st_ino;
}

int PendingStopSignal() { return StopSignal; }

HeldWakeSignals::HeldWakeSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGWINCH}) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

HeldWakeSignals::~HeldWakeSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

int HeldWakeSignals::Poll(pollfd* fds, nfds_t count, int milliseconds) const {
  const timespec limit{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // ppoll swaps in the earlier mask and sleeps as one atomic step, leaving no gap for a signal to
  // slip through. 1500 ms becomes 1 s and 500000000 ns.
  return ppoll(fds, count, milliseconds < 0 ? nullptr : &limit, &previous_);
}

// write may take only part of the bytes, so the rest is offered again; on false, a first part may
// already be written.
bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool WriteStandardOutput(std::string_view bytes) { return WriteAllBytes(STDOUT_FILENO, bytes); }

void Sleep(int milliseconds) {
  timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&delay, nullptr);
}

}  // namespace kal::platform
