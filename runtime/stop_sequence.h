#pragma once
// The fatal report and the stop sequence: how every run of the program ends.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/runtime_error.h"

namespace kal {

/// The parts of the program that the stop sequence reaches. The program's top
/// fills them in at start-up as each part comes up; an unset step is skipped.
struct StopServices {
  /// Closes every open channel, writing buffered output; raises on a failing
  /// close after it has dropped the failing channel, so a repeat ends.
  void (*closeChannels)() = nullptr;
  /// Writes report bytes (code page 437) where the report goes.
  void (*writeReport)(std::string_view bytes) = nullptr;
  /// Writes the continue prompt's bytes; unset, they go as the report does.
  void (*writePrompt)(std::string_view bytes) = nullptr;
  /// The key wait of the continue prompt: a short pause, every key typed so
  /// far discarded, then one key read without echo.
  void (*awaitKey)() = nullptr;
  /// Puts back what start-up changed (terminal, cursor, signal handling).
  void (*restore)() = nullptr;
  /// The lines that standard error gets for a report (`bytes`, code page
  /// 437): taken at the report, written once the terminal is restored.
  std::string (*errorLinesFor)(std::string_view bytes) = nullptr;
};

/// The registry of stop steps.
StopServices& TheStopServices();

/// The code being reported: 0 while the program runs and at a normal stop.
extern uint16_t CurrentError;

/// The bytes of the fatal report for `code` raised at `site`.
std::string FatalReportBytes(uint16_t code, CallSite site);

/// The exit status for a stop after reporting `code` (0 for a normal stop).
int ExitStatusFor(uint16_t code);

/// Runs `body` (the program) and ends it: a run-time error is reported, then
/// the stop sequence runs for every kind of end. Returns the exit status. This
/// is the one place where run-time errors and stops are caught.
int RunToEnd(const std::function<void()>& body);

/// The exit status for a run that ended with `status`, once the last lines
/// after it are out: a normal end (0) that a stop signal followed before the
/// process ends, such as one that came while those lines waited on a standard
/// error nobody reads, is that stop (128 + the signal), as a stop at any
/// other time is. Any other status stands: it already says the run failed.
int StatusAtExit(int status);

}  // namespace kal
