/*
 * Keeps the console's earlier output state and input mode in globals and puts them back when an
 * unhandled exception or abort() ends the process. The Keep functions install the handlers on
 * first use, fill the globals and only then raise a flag; the Forget functions lower it. A handler
 * restores the sides whose flag is up and then terminates the process with a status for the fault.
 */
#include "platform/console/crash_restore_win32.h"

#include <csignal>

namespace kal::platform {
namespace {

// Written before the handlers can run and only read by them.
KeptOutput Output;
volatile LONG OutputKept = 0;
HANDLE Input = INVALID_HANDLE_VALUE;
DWORD InputMode = 0;
volatile LONG InputKept = 0;

// 128 plus the POSIX signal that the same fault raises on Linux.
constexpr UINT kStatusSegv = 128 + 11;
constexpr UINT kStatusIll = 128 + 4;
constexpr UINT kStatusFpe = 128 + 8;
constexpr UINT kStatusTrap = 128 + 5;
constexpr UINT kStatusAbrt = 128 + 6;

void RestoreConsole() {
  // The exchange tests and clears the flag in one step, so a second entry, say from another
  // failing thread, skips this side.
  if (InterlockedExchange(&OutputKept, 0) != 0) {
    SetConsoleActiveScreenBuffer(Output.buffer);
    SetConsoleMode(Output.buffer, Output.mode);
    SetConsoleCursorInfo(Output.buffer, &Output.cursor);
    SetConsoleCursorPosition(Output.buffer, Output.cursorPosition);
  }
  if (InterlockedExchange(&InputKept, 0) != 0) SetConsoleMode(Input, InputMode);
}

UINT StatusOfException(DWORD code) {
  switch (code) {
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      return kStatusIll;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
      return kStatusFpe;
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_SINGLE_STEP:
      return kStatusTrap;
    // An access violation lands here and gives 128 + 11 = 139.
    default:  // access violations, stack overflow, in-page errors, ...
      return kStatusSegv;
  }
}

LONG WINAPI RestoreAndEnd(EXCEPTION_POINTERS* exception) {
  RestoreConsole();
  TerminateProcess(GetCurrentProcess(),
                   StatusOfException(exception->ExceptionRecord->ExceptionCode));
  // Reached only if TerminateProcess fails.
  return EXCEPTION_EXECUTE_HANDLER;
}

void AbortRestoring(int) {
  RestoreConsole();
  // Ends the process before abort() can go on to its own exit status; this one is 128 + 6 = 134.
  TerminateProcess(GetCurrentProcess(), kStatusAbrt);
}

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetUnhandledExceptionFilter(RestoreAndEnd);
  std::signal(SIGABRT, AbortRestoring);
}

}  // namespace

void KeepOutputForCrash(const KeptOutput& output) {
  InstallHandlers();
  // A later call replaces the kept state, unlike the input mode below.
  Output = output;
  InterlockedExchange(&OutputKept, 1);
}

void ForgetOutputForCrash() { InterlockedExchange(&OutputKept, 0); }

void KeepInputModeForCrash(HANDLE input, DWORD mode) {
  InstallHandlers();
  // The first mode stays until it is forgotten, so a mode the program set itself cannot replace
  // it.
  if (InputKept != 0) return;
  Input = input;
  InputMode = mode;
  InterlockedExchange(&InputKept, 1);
}

void ForgetInputModeForCrash() { InterlockedExchange(&InputKept, 0); }

}  // namespace kal::platform
