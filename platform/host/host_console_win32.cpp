#include "platform/host/host_console_win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/host/host_console.h"
#include "platform/host/host_text.h"
#include "platform/host/host_wait_win32.h"
#include "platform/host/host_win32.h"

namespace kal::platform {
namespace {

volatile LONG StopSignal = 0;
volatile LONG InterruptLeftToChild = 0;
HANDLE SharedBuffer = INVALID_HANDLE_VALUE;
unsigned SharedBufferWrites = 0;
// Something was written into the console outside the screen since the
// screen was last shown (or ever, when it never was).
volatile bool WroteOutsideScreen = false;

// Set (and left set) once a stop arrives, so that every wait ends for it.
HANDLE StopEvent() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// The redraw every wait makes before it sleeps (SetWaitRedraw), or nullptr.
void (*volatile WaitRedraw)() = nullptr;

void RecordStop(LONG signal) {
  InterlockedExchange(&StopSignal, signal);
  SetEvent(StopEvent());
}

// The standard streams carry bytes as they are: text mode would turn LF into
// CR LF and end a read at byte 1A.
const bool BinaryStreams = [] {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  return true;
}();

/// The C library's descriptor of `stream`, which holds its handle as the
/// library was given it (the streams are in binary mode through it).
int DescriptorOf(StandardStream stream) {
  return stream == StandardStream::kInput ? 0 : stream == StandardStream::kOutput ? 1 : 2;
}

/// Whether the standard handle `which` is a console (GetFileType would take
/// the NUL device for one).
bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Closing the console stops the program as a hang-up does on a terminal
// (129); Ctrl-C from outside as SIGINT does. Ctrl-Break is dropped, as the
// old platform dropped it. Logoff and shutdown reach only services, not a
// console program (Windows ends it then without an event); should one come,
// it is taken as the close. For these the system ends the process once the
// handler returns, so the handler waits there while the program stops (the
// system allows some seconds).
BOOL WINAPI RecordControl(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
      return TRUE;
    case CTRL_C_EVENT:
      if (InterruptLeftToChild == 0) RecordStop(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RecordStop(1);  // SIGHUP, which Windows does not name
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

// The keys that no one means as "any key": a modifier or a lock alone.
bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// Waits for a key before the program ends, when its console is its own
// (one process on it: the window closes with the program) and something was
// written there after the screen: the per-file lines, the report and the
// closing line would otherwise vanish unread. Not after the console was
// closed or after a stop, and not without a console to read a key from.
void AwaitKeyBeforeOwnConsoleCloses() {
  if (!WroteOutsideScreen || PendingStopSignal() != 0) return;
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD savedMode = 0;
  if (!GetConsoleMode(input, &savedMode)) return;
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) return;
  const std::wstring prompt = L"\r\n" + WideOf(HostText("Press any key to continue ..."));
  DWORD written = 0;
  WriteConsoleW(output, prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr);
  // Keys as typed, Ctrl-C one of them; the key that ended the run is gone.
  SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                        ENABLE_ECHO_INPUT));
  FlushConsoleInputBuffer(input);
  for (bool pressed = false; !pressed && PendingStopSignal() == 0;) {
    DWORD available = 0;
    if (!GetNumberOfConsoleInputEvents(input, &available)) break;
    if (available == 0) {
      // Polled: not every console signals its input handle (Wine's does not).
      ::Sleep(50);
      continue;
    }
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count)) break;
    pressed = count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
              !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode);
  }
  SetConsoleMode(input, savedMode);
  WriteConsoleW(output, L"\r\n", 2, &written, nullptr);
  CloseHandle(output);
}

// Made at the start, so that it runs last, after the console is given back.
const bool KeyWaitAtEnd = std::atexit(AwaitKeyBeforeOwnConsoleCloses) == 0;

/// Whether the Windows error code of a failing write says that the pipe's
/// reader has gone.
bool IsReaderGone(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA  // the pipe is being closed
         || error == ERROR_PIPE_NOT_CONNECTED;                 // Wine's word for a reader gone
}

/// The failure of a write that failed with the Windows error code `error`: a
/// reader gone (IsClosedPipe), a full disk, or else a failing device.
HostFailure FailureOfWrite(DWORD error) {
  const int code = static_cast<int>(error);
  if (IsReaderGone(error)) return {HostCondition::kOtherFailure, code};
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
    return {HostCondition::kDiskFull, code};
  return {HostCondition::kUnreadableMedium, code};
}

}  // namespace

bool IsClosedPipe(const HostFailure& failure) {
  return failure.code != 0 && IsReaderGone(static_cast<DWORD>(failure.code));
}

bool IsInterruptedWrite(const HostFailure&) { return false; }

std::string StopStatusHelp() {
  return HostText(
      "  129      the console window was closed\n"
      "  130      Ctrl-C ended a command the program ran\n"
      "  141      standard output went away\n");
}

bool StandardInputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

bool StreamIsStartersTerminal(StandardStream stream) { return IsConsole(StandardHandleOf(stream)); }

bool StandardErrorIsStandardOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE))
    return IsConsole(STD_OUTPUT_HANDLE) && IsConsole(STD_ERROR_HANDLE);
  if (GetFileType(output) != GetFileType(error)) return false;
  // The identity's 128-bit id also answers for a pipe and for the handles a
  // Unix shell gives Wine, where the file index cannot be read.
  FileIdentity outputFile, errorFile;
  return IdentityOfHandle(output, &outputFile) && IdentityOfHandle(error, &errorFile) &&
         outputFile == errorFile;
}

bool StandardOutputIsStoredFile() {
  return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_DISK;
}

// Windows has no signal for a file-size limit: a full disk is said as one.
void IgnoreFileSizeSignal() {}

void InstallStopSignals() {
  (void)BinaryStreams;
  (void)KeyWaitAtEnd;
  StopEvent();  // made before the handler can need it
  SetConsoleCtrlHandler(RecordControl, TRUE);
}

void LeaveInterruptToChild(bool leave) {
  InterlockedExchange(&InterruptLeftToChild, leave ? 1 : 0);
}

void SetSharedScreenBuffer(HANDLE buffer) {
  SharedBuffer = buffer;
  if (buffer != INVALID_HANDLE_VALUE) WroteOutsideScreen = false;
}

void NoteConsoleWrittenOutsideScreen() { WroteOutsideScreen = true; }
HANDLE SharedScreenBuffer() { return SharedBuffer; }
void NoteSharedScreenWritten() { ++SharedBufferWrites; }
unsigned SharedScreenWrites() { return SharedBufferWrites; }

void SetWaitRedraw(void (*redraw)()) { WaitRedraw = redraw; }

int AwaitWake(const HANDLE* handles, DWORD count, int milliseconds) {
  if (void (*redraw)() = WaitRedraw) redraw();
  if (PendingStopSignal() != 0) return kWaitStopped;
  HANDLE all[MAXIMUM_WAIT_OBJECTS];
  count = std::min<DWORD>(count, MAXIMUM_WAIT_OBJECTS - 1);
  std::copy(handles, handles + count, all);
  all[count] = StopEvent();
  const DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  const DWORD result = WaitForMultipleObjects(count + 1, all, FALSE, limit);
  if (result == WAIT_OBJECT_0 + count || PendingStopSignal() != 0) return kWaitStopped;
  if (result < WAIT_OBJECT_0 + count) return static_cast<int>(result - WAIT_OBJECT_0);
  // A handle that cannot be waited on: time is spent anyway, so that no
  // caller spins.
  if (result == WAIT_FAILED) WaitForSingleObject(StopEvent(), std::min<DWORD>(limit, 50));
  return kWaitTimedOut;
}

int PendingStopSignal() { return static_cast<int>(StopSignal); }

HostFailure WriteBytes(StandardStream stream, std::string_view bytes) {
  const intptr_t osHandle = _get_osfhandle(DescriptorOf(stream));
  if (osHandle == -1) return {HostCondition::kOtherFailure, ERROR_INVALID_HANDLE};
  const HANDLE handle = reinterpret_cast<HANDLE>(osHandle);
  const bool any = !bytes.empty();
  while (!bytes.empty()) {
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), size, &written, nullptr))
      return FailureOfWrite(GetLastError());
    if (written == 0) return FailureOfWrite(ERROR_DISK_FULL);
    bytes.remove_prefix(written);
  }
  // Lines written into a console while the screen is not in it are what the
  // own console's key wait at the end is for; asked once a write, not per block.
  DWORD mode = 0;
  if (any && !WroteOutsideScreen && SharedBuffer == INVALID_HANDLE_VALUE &&
      GetConsoleMode(handle, &mode))
    WroteOutsideScreen = true;
  return {};
}

void Sleep(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds)); }

}  // namespace kal::platform
