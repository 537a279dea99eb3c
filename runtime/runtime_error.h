#pragma once
// Run-time errors: the error codes, their raising and the objects that carry a
// stop from the failing operation to the program's top (main/program.cpp),
// which is the only place that catches them.

#include <cstdint>
#include <string>

#include "runtime/call_site.h"

namespace kal {

/// Error numbers the program's operations raise.
enum ErrorNumber : uint16_t {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

/// Special codes of the start-up and memory steps: reported with their text alone.
enum SpecialCode : uint16_t {
  kDosVersionTooOld = 0x9800,
  kDosMemoryArenaError = 0x9803,
  kFarHeapCorrupt = 0x9804,
};

/// True for an error number (1-255), false for 0 and the special codes.
constexpr bool IsErrorNumber(uint16_t code) { return code != 0 && code < 0x9800; }

/// A raised run-time error on its way to the program's top.
struct RunTimeError {
  uint16_t code;
  CallSite site;
};

/// The normal stop (StopProgram) on its way to the program's top.
struct ProgramStop {
  CallSite site;
};

/// A stop asked for from outside (a signal, or standard output gone away).
struct SignalStop {
  int signal;
};

/// A stop because another running program holds the directory the next pass
/// works in: the stop sequence runs without a report, `problem` goes to
/// standard error as one line, and the exit status is 1.
struct DriveInUseStop {
  std::string problem;
};

/// Raises run-time error `code` at `site`: the operation in progress is
/// abandoned, and the program ends with the fatal report and the stop sequence.
[[noreturn]] void RaiseError(uint16_t code, CallSite site = {});

/// Ends the program normally through the stop sequence.
[[noreturn]] void StopProgram(CallSite site = {});

}  // namespace kal
