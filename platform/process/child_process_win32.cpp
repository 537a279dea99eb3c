#include <windows.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "platform/host/cp437.h"
#include "platform/host/host_console.h"
#include "platform/host/host_wait_win32.h"
#include "platform/host/host_win32.h"
#include "platform/process/child_process.h"

namespace kal::platform {
namespace {

// The code a program ends with when the console's Ctrl-C ended it.
constexpr DWORD kControlCExit = 0xC000013A;
// The code given to a child ended by the program.
constexpr UINT kEndedByProgram = 1;

/// How a start that failed with the Windows error `error` counts.
StartResult ResultOfWindowsError(DWORD error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return StartResult::kOutOfMemory;
    default:
      return StartResult::kCannotStart;
  }
}

/// `text` as one argument of a command line, as the C run-times split it
/// (quotes around it, a quote and the backslashes before it escaped).
std::wstring Quoted(const std::wstring& text) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

/// The argument's code page 437 bytes as the wide text of a command line.
std::wstring WideOfCp437(std::string_view cp437) {
  std::wstring wide;
  for (const char byte : cp437) {
    const auto code = static_cast<uint8_t>(byte);
    wide += code < 0x80 ? static_cast<wchar_t>(code) : static_cast<wchar_t>(GlyphOf(code));
  }
  return wide;
}

/// Makes `handle` one that a child inherits; the same handle back.
HANDLE Inheritable(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

/// The code page 437 code of a cell's character; '?' for one the code page
/// lacks (the console's own fill is a blank).
uint8_t CodeOfCell(WCHAR character) {
  if (character == 0) return 0;
  return Cp437CodeOf(static_cast<char32_t>(character)).value_or('?');
}

/// The 80 x 25 cells from the window's corner of `buffer` and its cursor.
std::optional<ChildScreen> ReadScreen(HANDLE buffer) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return std::nullopt;
  std::vector<CHAR_INFO> read(static_cast<std::size_t>(kChildRows * kChildColumns));
  for (CHAR_INFO& cell : read) {
    cell.Char.UnicodeChar = L' ';
    cell.Attributes = 0x07;
  }
  const SHORT left = info.srWindow.Left;
  const SHORT top = info.srWindow.Top;
  SMALL_RECT region{left, top, static_cast<SHORT>(left + kChildColumns - 1),
                    static_cast<SHORT>(top + kChildRows - 1)};
  if (!ReadConsoleOutputW(buffer, read.data(), COORD{kChildColumns, kChildRows}, COORD{0, 0},
                          &region))
    return std::nullopt;
  ChildScreen screen;
  screen.cells.reserve(read.size());
  for (const CHAR_INFO& cell : read) {
    screen.cells.push_back(
        {CodeOfCell(cell.Char.UnicodeChar), static_cast<uint8_t>(cell.Attributes & 0xFF)});
  }
  screen.cursorRow = std::clamp(info.dwCursorPosition.Y - top + 1, 1, kChildRows);
  screen.cursorColumn = std::clamp(info.dwCursorPosition.X - left + 1, 1, kChildColumns);
  return screen;
}

/// The signal that stands for the Windows end code `code`, or 0 for an exit:
/// Ctrl-C, and the faults that end a POSIX process by their signal.
int SignalOfEndCode(DWORD code) {
  switch (code) {
    case kControlCExit:
      return SIGINT;
    case 0xC0000005:  // access violation
    case 0xC00000FD:  // stack overflow
      return SIGSEGV;
    case 0xC000001D:  // illegal instruction
    case 0xC0000096:  // privileged instruction
      return SIGILL;
    case 0xC0000094:  // integer division by zero
    case 0xC000008E:  // floating-point division by zero
      return SIGFPE;
    case 0xC0000409:  // a run-time's fail-fast (abort)
      return SIGABRT;
    default:
      return 0;
  }
}

}  // namespace

bool ChildReadsConsoleKeys() { return true; }

struct ChildProcess::State {
  HANDLE process = nullptr;       ///< the running child, or nullptr
  HANDLE screenBuffer = nullptr;  ///< the shared screen buffer it writes into, or nullptr
  bool interruptLeft = false;     ///< Ctrl-C is left to the child
  int forwardedSignal = 0;        ///< the stop that reached the program meanwhile, or 0
  ULONGLONG endAt = 0;            ///< after that (GetTickCount64), the child is ended
};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  if (state_->process == nullptr) return;
  // An abandoned child cannot be asked to end on this host: it is ended.
  TerminateProcess(state_->process, kEndedByProgram);
  WaitForSingleObject(state_->process, INFINITE);
  Finish();
}

StartResult ChildProcess::Start(const ChildSpec& request, int* failureCode) {
  const std::wstring program = WideOf(request.program);
  std::wstring commandLine = Quoted(program) + L" " + Quoted(WideOfCp437(request.argument));
  const std::wstring directory = WideOf(request.workingDirectory);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(GetStdHandle(STD_INPUT_HANDLE));
  startup.hStdOutput = Inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
  startup.hStdError = Inheritable(GetStdHandle(STD_ERROR_HANDLE));
  const HANDLE shared = SharedScreenBuffer();
  if (request.pseudoTerminal && shared != INVALID_HANDLE_VALUE) {
    // The child writes where the program draws; the console does its
    // teletype work, and the cells are read back at its end.
    startup.hStdOutput = shared;
    startup.hStdError = shared;
    state_->screenBuffer = shared;
  }
  if (StandardInputIsTerminal() || StandardOutputIsTerminal()) {
    LeaveInterruptToChild(true);
    state_->interruptLeft = true;
  }
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      directory.c_str(), &startup, &started)) {
    const DWORD error = GetLastError();
    Finish();
    *failureCode = static_cast<int>(error);
    return ResultOfWindowsError(error);
  }
  CloseHandle(started.hThread);
  state_->process = started.hProcess;
  return StartResult::kStarted;
}

ChildEvents ChildProcess::Await(bool watchInput, int milliseconds) {
  ChildEvents events;
  if (state_->process == nullptr) {
    events.ended = true;
    return events;
  }
  HANDLE handles[2] = {state_->process, GetStdHandle(STD_INPUT_HANDLE)};
  if (state_->forwardedSignal != 0) {
    // After a stop, the wait lasts until the child's time is up.
    const ULONGLONG now = GetTickCount64();
    const int left = static_cast<int>(state_->endAt > now ? state_->endAt - now : 0);
    if (milliseconds < 0 || milliseconds > left) milliseconds = left;
    WaitForSingleObject(state_->process, static_cast<DWORD>(milliseconds));
  } else if (AwaitWake(handles, watchInput ? 2 : 1, milliseconds) == kWaitStopped) {
    state_->forwardedSignal = PendingStopSignal();
    state_->endAt = GetTickCount64() + ULONGLONG{kStopGraceMilliseconds};
  }

  if (WaitForSingleObject(state_->process, 0) != WAIT_OBJECT_0) {
    if (state_->forwardedSignal == 0 || GetTickCount64() < state_->endAt) return events;
    TerminateProcess(state_->process, kEndedByProgram);
    WaitForSingleObject(state_->process, INFINITE);
    events.endSignal = state_->forwardedSignal;
  } else {
    DWORD code = 0;
    GetExitCodeProcess(state_->process, &code);
    events.endSignal = SignalOfEndCode(code);
    // Only the low byte, as a POSIX status has it.
    if (events.endSignal == 0) events.exitStatus = static_cast<int>(code & 0xFF);
  }
  if (state_->screenBuffer != nullptr) {
    events.screen = ReadScreen(state_->screenBuffer);
    NoteSharedScreenWritten();
  }
  Finish();
  events.ended = true;
  return events;
}

// Keys reach the child through the shared console input.
void ChildProcess::WriteInput(std::string_view) {}

void ChildProcess::Finish() {
  if (state_->process != nullptr) CloseHandle(state_->process);
  state_->process = nullptr;
  state_->screenBuffer = nullptr;
  state_->forwardedSignal = 0;
  RestoreSignals();
}

void ChildProcess::RestoreSignals() {
  if (!state_->interruptLeft) return;
  LeaveInterruptToChild(false);
  state_->interruptLeft = false;
}

}  // namespace kal::platform
