#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "platform/console/crash_restore_posix.h"
#include "platform/console/key_decoder.h"
#include "platform/console/keyboard.h"
#include "platform/host/host_console.h"
#include "platform/host/host_wait_posix.h"
#include "platform/host/unread_keys_posix.h"

namespace kal::platform {
namespace {

// How long the rest of a key sequence may take after its ESC; a lone ESC
// waits this long before it counts as the Escape key.
constexpr int kEscapeTimeoutMilliseconds = 50;

// Bytes taken from the terminal in one read.
constexpr std::size_t kReadChunk = 256;

// Whether raw mode is on, and the terminal modes it replaced.
bool KeyboardOpen = false;
termios SavedModes{};

// The bytes read from the terminal and not yet handed out as keys.
KeyDecoder& Decoder() {
  static KeyDecoder decoder;
  return decoder;
}

// Standard input that is not a terminal, read in chunks: the bytes from
// InputStart to InputEnd are not yet handed out.
char InputBuffer[4096];
std::size_t InputStart = 0;
std::size_t InputEnd = 0;

using Clock = std::chrono::steady_clock;

// What waiting for input on standard input gave.
enum class Wait { kReady, kTimedOut, kInterrupted };

// Sleeps at most `milliseconds` (negative: without limit) until standard input
// has something to tell (bytes, its end, a failure: `revents` holds which) or
// a signal comes. A stop signal that came already ends the wait at once.
Wait AwaitInput(int milliseconds, short* revents) {
  pollfd entry{STDIN_FILENO, POLLIN, 0};
  const int ready = AwaitWake(&entry, 1, milliseconds, [](int limit) -> std::optional<int> {
    if (PendingStopSignal()) return std::nullopt;
    return limit;
  });
  *revents = entry.revents;
  if (ready < 0) return errno == EINTR ? Wait::kInterrupted : Wait::kReady;  // the read tells
  return ready == 0 ? Wait::kTimedOut : Wait::kReady;
}

// A terminal that hung up, or a standard input that is gone, is taken as the
// hangup signal: its stop ends the program instead of a wait without end.
Wait KeyboardGone() {
  std::raise(SIGHUP);
  return Wait::kInterrupted;
}

// True when standard input reports a hangup or an error.
bool InputHungUp() {
  pollfd entry{STDIN_FILENO, POLLIN, 0};
  return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Waits at most `milliseconds` (negative: without limit) for keys on the
// terminal, as AwaitInput.
Wait WaitForInput(int milliseconds) {
  short revents = 0;
  const Wait wait = AwaitInput(milliseconds, &revents);
  if (wait != Wait::kReady) return wait;
  if ((revents & POLLIN) != 0) return Wait::kReady;
  return KeyboardGone();
}

// Reads what standard input holds now into the decoder.
void ReadIntoDecoder() {
  char chunk[kReadChunk];
  const ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
  if (count > 0) {
    Decoder().Feed(std::string_view(chunk, static_cast<std::size_t>(count)));
  } else if ((count < 0 && errno != EINTR && errno != EAGAIN) || (count == 0 && InputHungUp())) {
    KeyboardGone();
  }
}

// The milliseconds left until `deadline`, or -1 for no deadline.
int MillisecondsUntil(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

void OpenKeyboard() {
  if (KeyboardOpen) return;
  // Raw input: bytes as typed, no echo, Ctrl-C and Ctrl-S as keys, CR as CR;
  // reads never block, poll() does the waiting. The output flags stay as they
  // are: the screen's renderer owns them. Keys typed before, in the modes
  // from before (ahead of the program, or while a command shared the
  // terminal), are taken now as the keys they were: Enter as CR.
  const std::optional<std::string> typedAhead = TakeKeysIntoRawInput(STDIN_FILENO, {}, &SavedModes);
  if (!typedAhead) return;  // not a terminal: nothing to set
  KeyboardOpen = true;
  Decoder() = KeyDecoder(KeyCharset::OfEnvironment());
  Decoder().Feed(*typedAhead);
  KeepModesForCrash(STDIN_FILENO, SavedModes);
  static const bool registered = std::atexit(CloseKeyboard) == 0;
  (void)registered;
}

void CloseKeyboard() {
  if (!KeyboardOpen) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
  ForgetModesForCrash(STDIN_FILENO);
  KeyboardOpen = false;
  Decoder().Clear();
}

std::optional<std::string> ReadKey(int waitMilliseconds) {
  const std::optional<Clock::time_point> deadline =
      waitMilliseconds < 0
          ? std::nullopt
          : std::optional(Clock::now() + std::chrono::milliseconds(waitMilliseconds));
  for (;;) {
    if (std::optional<std::string> key = Decoder().TakeKey(false)) return key;
    // Part of a key is held: its rest comes within the Escape timeout or never.
    const bool partial = !Decoder().Empty();
    const Wait wait =
        WaitForInput(partial ? kEscapeTimeoutMilliseconds : MillisecondsUntil(deadline));
    if (wait == Wait::kInterrupted) {
      if (PendingStopSignal() != 0) return std::nullopt;
      continue;  // a resize: drawn by the next wait, which goes on
    }
    if (wait == Wait::kReady) {
      ReadIntoDecoder();
      continue;
    }
    if (partial) return Decoder().TakeKey(true);
    return std::nullopt;
  }
}

void DiscardKeys() {
  if (KeyboardOpen) tcflush(STDIN_FILENO, TCIFLUSH);
  Decoder().Clear();
}

std::string ReadKeyboardBytes(int waitMilliseconds) {
  if (Decoder().Empty() && WaitForInput(waitMilliseconds) == Wait::kReady) ReadIntoDecoder();
  return Decoder().TakeRawBytes();
}

void GiveBackKeyboardBytes(std::string_view bytes) {
  if (bytes.empty()) return;
  Decoder().Feed(std::string(bytes) + Decoder().TakeRawBytes());
}

int ReadInputByte() {
  while (InputStart == InputEnd) {
    // Also a standard input set non-blocking by whoever started us is waited for here.
    short revents = 0;
    if (AwaitInput(-1, &revents) == Wait::kInterrupted) return -2;
    const ssize_t count = read(STDIN_FILENO, InputBuffer, sizeof InputBuffer);
    if (count > 0) {
      InputStart = 0;
      InputEnd = static_cast<std::size_t>(count);
    } else if (count == 0) {  // NOLINT(bugprone-branch-clone): the failure below ends alike
      return -1;
    } else if (errno == EINTR) {
      return -2;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return -1;  // a failing standard input is as exhausted as an ended one
    }
  }
  return static_cast<unsigned char>(InputBuffer[InputStart++]);
}

}  // namespace kal::platform
