#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <csignal>

#include "platform/host/host_console.h"
#include "platform/host/host_win32.h"

namespace kal::platform {
namespace {

volatile LONG StopSignal = 0;

// The standard streams carry bytes as they are: text mode would turn LF into
// CR LF and end a read at byte 1A.
const bool BinaryStreams = [] {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  return true;
}();

/// Whether the standard handle `which` is a console (GetFileType would take
/// the NUL device for one).
bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Closing the console, logoff and shutdown stop the program as a hang-up
// does on a terminal (129); Ctrl-C from outside as SIGINT does. Ctrl-Break
// is dropped, as the old platform dropped it. For the first three the system
// ends the process once the handler returns, so the handler waits there
// while the program stops (the system allows some seconds).
BOOL WINAPI RecordControl(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
      return TRUE;
    case CTRL_C_EVENT:
      InterlockedExchange(&StopSignal, SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      InterlockedExchange(&StopSignal, 1);  // SIGHUP, which Windows does not name
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

/// The errno value of a failing write's Windows error code.
int ErrnoOfWriteError(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the pipe is being closed
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

}  // namespace

bool StandardInputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

bool StandardErrorIsStandardOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE))
    return IsConsole(STD_OUTPUT_HANDLE) && IsConsole(STD_ERROR_HANDLE);
  FileIdentity outputFile, errorFile;
  return IdentityOfHandle(output, &outputFile) && IdentityOfHandle(error, &errorFile) &&
         outputFile == errorFile;
}

void InstallStopSignals() {
  (void)BinaryStreams;
  SetConsoleCtrlHandler(RecordControl, TRUE);
}

int PendingStopSignal() { return static_cast<int>(StopSignal); }

int WriteBytes(int fd, std::string_view bytes) {
  const intptr_t osHandle = _get_osfhandle(fd);
  if (osHandle == -1) return EBADF;
  const HANDLE handle = reinterpret_cast<HANDLE>(osHandle);
  while (!bytes.empty()) {
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), size, &written, nullptr))
      return ErrnoOfWriteError(GetLastError());
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(written);
  }
  return 0;
}

void Sleep(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds)); }

}  // namespace kal::platform
