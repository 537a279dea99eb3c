#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "platform/console/console_key.h"
#include "platform/console/crash_restore_win32.h"
#include "platform/console/keyboard.h"
#include "platform/console/terminal_resize.h"
#include "platform/host/host_console.h"
#include "platform/host/host_wait_win32.h"

namespace kal::platform {
namespace {

// The longest sleep between two looks at the window's size: not every
// console reports a resize as an input record (Wine's does not).
constexpr DWORD kResizeLookMilliseconds = 50;

// Records taken from the console in one read.
constexpr DWORD kReadRecords = 64;

// Whether the console input is set for the program, and the mode it replaced.
bool KeyboardOpen = false;
DWORD SavedMode = 0;

// Keys read from the console (or given back) and not yet handed out, with
// the empty string for a key that gives no code.
std::deque<std::string>& Pending() {
  static std::deque<std::string> keys;
  return keys;
}

// Standard input that is not a console, read in chunks: the bytes from
// InputStart to InputEnd are not yet handed out.
char InputBuffer[4096];
DWORD InputStart = 0;
DWORD InputEnd = 0;
// Whether standard input, when it is a pipe, can be looked into before a read.
bool InputPeekable = true;

// A pipe that cannot be looked into (Wine's pipes from a Unix shell) is read
// by a thread of its own, so that a stop never waits for the pipe's writer:
// a blocking read there cannot be cut short (CancelSynchronousIo finds none).
struct PipeReader {
  HANDLE wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);  ///< read once more
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);    ///< a read has ended
  char buffer[sizeof InputBuffer];
  DWORD count = 0;  ///< what the last read gave; 0 at the end or after a failure
};

DWORD WINAPI ReadPipe(void* parameter) {
  auto& reader = *static_cast<PipeReader*>(parameter);
  for (;;) {
    WaitForSingleObject(reader.wanted, INFINITE);
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), reader.buffer, sizeof reader.buffer,
                  &reader.count, nullptr))
      reader.count = 0;
    SetEvent(reader.done);
    if (reader.count == 0) return 0;
  }
}

// The next bytes of a pipe that cannot be looked into, into InputBuffer: 0
// when it has ended or fails, -2 for a stop (the read goes on meanwhile and
// is taken at the next call).
int ReadPipeThroughThread() {
  static PipeReader* const reader = [] {
    auto* made = new PipeReader;
    const HANDLE thread = CreateThread(nullptr, 0, ReadPipe, made, 0, nullptr);
    if (thread == nullptr) return static_cast<PipeReader*>(nullptr);
    CloseHandle(thread);
    return made;
  }();
  static bool reading = false;
  if (reader == nullptr) return 0;
  if (!reading) {
    SetEvent(reader->wanted);
    reading = true;
  }
  if (AwaitWake(&reader->done, 1, -1) != 0) return -2;
  reading = false;
  std::memcpy(InputBuffer, reader->buffer, reader->count);
  return static_cast<int>(reader->count);
}

using Clock = std::chrono::steady_clock;

HANDLE InputHandle() { return GetStdHandle(STD_INPUT_HANDLE); }

// A deadline that never comes.
constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

// The deadline `milliseconds` from now; negative: none.
Clock::time_point DeadlineIn(int milliseconds) {
  return milliseconds < 0 ? kNoDeadline : Clock::now() + std::chrono::milliseconds(milliseconds);
}

// The milliseconds left until `deadline`, or INFINITE for no deadline.
DWORD MillisecondsUntil(Clock::time_point deadline) {
  if (deadline == kNoDeadline) return INFINITE;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

// What waiting for the console gave.
enum class Wait { kReady, kTimedOut, kStopped };

// Sleeps until the console input holds a record, a stop signal has come or
// `deadline` passes. A resize of the window is drawn meanwhile.
Wait AwaitConsole(Clock::time_point deadline) {
  const HANDLE input = InputHandle();
  for (;;) {
    const DWORD left = MillisecondsUntil(deadline);
    const DWORD slice = std::min(left, kResizeLookMilliseconds);
    const int woken = AwaitWake(&input, 1, static_cast<int>(slice));
    if (woken == kWaitStopped) return Wait::kStopped;
    if (woken == 0) return Wait::kReady;
    if (left != INFINITE && left <= slice) return Wait::kTimedOut;
  }
}

// Moves the records that the console holds into Pending() as keys; false
// when reading fails.
bool ReadConsoleKeys() {
  DWORD available = 0;
  if (!GetNumberOfConsoleInputEvents(InputHandle(), &available)) return false;
  if (available == 0) return true;
  INPUT_RECORD records[kReadRecords];
  DWORD count = 0;
  if (!ReadConsoleInputW(InputHandle(), records, kReadRecords, &count)) return false;
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
      RedrawTerminalIfResized();
      continue;
    }
    if (records[i].EventType != KEY_EVENT) continue;  // mouse, focus, menu
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    const std::optional<std::string> code = PcCodeOfConsoleKey(
        ConsoleKeyEvent{key.bKeyDown != FALSE, key.wVirtualKeyCode, key.wVirtualScanCode,
                        key.dwControlKeyState, static_cast<char16_t>(key.uChar.UnicodeChar)});
    if (!code) continue;
    // A key held down may come as one record for several presses.
    for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) {
      Pending().push_back(*code);
    }
  }
  return true;
}

// Takes the next key from Pending().
std::optional<std::string> TakePending() {
  if (Pending().empty()) return std::nullopt;
  std::string key = std::move(Pending().front());
  Pending().pop_front();
  return key;
}

}  // namespace

void OpenKeyboard() {
  if (KeyboardOpen) return;
  if (!GetConsoleMode(InputHandle(), &SavedMode)) return;  // not a console: nothing to set
  // Keys as typed: no line editing, no echo, Ctrl-C as a key; window size
  // changes reported, so the screen is drawn again; no mouse records.
  const DWORD mode = (SavedMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                      ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                                      ENABLE_VIRTUAL_TERMINAL_INPUT)) |
                     ENABLE_WINDOW_INPUT;
  if (!SetConsoleMode(InputHandle(), mode)) return;
  KeyboardOpen = true;
  KeepInputModeForCrash(InputHandle(), SavedMode);
  static const bool registered = std::atexit(CloseKeyboard) == 0;
  (void)registered;
}

void CloseKeyboard() {
  if (!KeyboardOpen) return;
  SetConsoleMode(InputHandle(), SavedMode);
  ForgetInputModeForCrash();
  KeyboardOpen = false;
}

std::optional<std::string> ReadKey(int waitMilliseconds) {
  const Clock::time_point deadline = DeadlineIn(waitMilliseconds);
  for (;;) {
    if (PendingStopSignal() != 0) return std::nullopt;
    if (std::optional<std::string> key = TakePending()) return key;
    if (AwaitConsole(deadline) != Wait::kReady) return std::nullopt;
    // A read may fail once and then work again (Wine's answer to a typed
    // Ctrl-C); a console that is gone ends the program through its close
    // event. Either way the wait goes on, without spinning.
    if (!ReadConsoleKeys()) ::Sleep(kResizeLookMilliseconds);
  }
}

void DiscardKeys() {
  if (KeyboardOpen) FlushConsoleInputBuffer(InputHandle());
  Pending().clear();
}

std::string ReadKeyboardBytes(int waitMilliseconds) {
  if (Pending().empty() && KeyboardOpen &&
      AwaitConsole(DeadlineIn(std::max(waitMilliseconds, 0))) == Wait::kReady) {
    ReadConsoleKeys();
  }
  std::string bytes;
  for (const std::string& key : Pending()) bytes += key;
  Pending().clear();
  return bytes;
}

void GiveBackKeyboardBytes(std::string_view bytes) {
  // Back into keys as the PC codes spell them: 0 and a scan code, or one byte.
  std::deque<std::string> keys;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = bytes[at] == '\0' && at + 1 < bytes.size() ? 2 : 1;
    keys.emplace_back(bytes.substr(at, length));
    at += length;
  }
  Pending().insert(Pending().begin(), keys.begin(), keys.end());
}

int ReadInputByte() {
  while (InputStart == InputEnd) {
    if (PendingStopSignal() != 0) return -2;
    const HANDLE input = InputHandle();
    if (InputPeekable && GetFileType(input) == FILE_TYPE_PIPE) {
      // A read from a pipe cannot be cut short by a stop: look before reading.
      DWORD available = 0;
      if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
        // The writer has gone: the input is exhausted. Any other refusal
        // (Wine's pipes from a Unix shell give error 50) is a pipe that
        // cannot be looked into, which is read blocking from now on (by
        // ReadPipeThroughThread).
        if (GetLastError() == ERROR_BROKEN_PIPE) return -1;
        InputPeekable = false;
      } else if (available == 0) {
        ::Sleep(10);
        continue;
      }
    }
    DWORD count = 0;
    if (!InputPeekable) {
      const int read = ReadPipeThroughThread();
      if (read < 0) return read;
      count = static_cast<DWORD>(read);
    } else if (!ReadFile(input, InputBuffer, sizeof InputBuffer, &count, nullptr)) {
      count = 0;
    }
    if (count == 0) return -1;  // ended, or failing: as exhausted as an ended one
    InputStart = 0;
    InputEnd = count;
  }
  return static_cast<unsigned char>(InputBuffer[InputStart++]);
}

}  // namespace kal::platform
