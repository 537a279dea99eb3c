#include "platform/console/crash_restore_posix.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>

namespace kal::platform {
namespace {

struct KeptModes {
  int fd = -1;
  unsigned order = 0;  ///< when the modes were kept: the earliest are put back last
  termios modes{};
};

// Standard input and standard output are the only terminals the program sets.
std::array<KeptModes, 2> Kept;
unsigned KeptCount = 0;
std::array<char, 256> ScreenReset{};
volatile std::size_t ScreenResetLength = 0;

void RestoreAndDie(int signal) {
  if (ScreenResetLength > 0) {
    const ssize_t ignored = write(STDOUT_FILENO, ScreenReset.data(), ScreenResetLength);
    (void)ignored;
  }
  // Both descriptors may be one terminal: the modes kept first are the ones
  // from before the program, so they are put back last.
  const bool laterFirst = Kept[0].order < Kept[1].order;
  for (const KeptModes& kept : {laterFirst ? Kept[1] : Kept[0], laterFirst ? Kept[0] : Kept[1]}) {
    if (kept.fd >= 0) tcsetattr(kept.fd, TCSANOW, &kept.modes);
  }
  // SA_RESETHAND has put back the default action: the signal now ends the
  // process as it would have, with its core dump where one is due.
  std::raise(signal);
}

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RestoreAndDie;
  sigemptyset(&action.sa_mask);
  // sa_flags is an int, but the C library spells SA_RESETHAND as an unsigned
  // constant in the sign bit.
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers report faults through their own handlers; leave those.
  const int signals[] = {SIGQUIT, SIGTRAP, SIGSYS};
#else
  const int signals[] = {SIGQUIT, SIGTRAP, SIGSYS, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
#endif
  for (const int signal : signals) sigaction(signal, &action, nullptr);
}

}  // namespace

void KeepModesForCrash(int fd, const termios& modes) {
  InstallHandlers();
  for (KeptModes& kept : Kept) {
    if (kept.fd == fd) return;
  }
  for (KeptModes& kept : Kept) {
    if (kept.fd < 0) {
      kept.modes = modes;
      kept.order = ++KeptCount;
      kept.fd = fd;
      return;
    }
  }
}

void ForgetModesForCrash(int fd) {
  for (KeptModes& kept : Kept) {
    if (kept.fd == fd) kept.fd = -1;
  }
}

void KeepScreenResetForCrash(std::string_view bytes) {
  InstallHandlers();
  ScreenResetLength = 0;
  const std::size_t length = std::min(bytes.size(), ScreenReset.size());
  std::copy_n(bytes.begin(), length, ScreenReset.begin());
  ScreenResetLength = length;
}

}  // namespace kal::platform
