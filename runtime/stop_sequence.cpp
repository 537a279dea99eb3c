#include "runtime/stop_sequence.h"

#include <optional>

#include "platform/host/host_console.h"
#include "runtime/command_line.h"
#include "runtime/console_flags.h"
#include "runtime/control_codes.h"
#include "runtime/message_table.h"
#include "runtime/place.h"
#include "runtime/signal_stop.h"

namespace kal {
namespace {

constexpr std::string_view kModuleName = "KALMIRON";

void WriteReport(std::string_view bytes) {
  if (TheStopServices().writeReport) {
    TheStopServices().writeReport(bytes);
  } else {
    platform::WriteStandardOutput(bytes);
  }
}

void WritePrompt(std::string_view bytes) {
  if (TheStopServices().writePrompt) {
    TheStopServices().writePrompt(bytes);
  } else {
    WriteReport(bytes);
  }
}

// What standard error gets at the end of the stop.
std::string ErrorLines;

// Reports `code` at `site` and makes it the current error; gives the new exit status.
int Report(uint16_t code, CallSite site) {
  CurrentError = code;
  const std::string report = FatalReportBytes(code, site);
  WriteReport(report);
  if (TheStopServices().errorLinesFor) ErrorLines += TheStopServices().errorLinesFor(report);
  return ExitStatusFor(code);
}

}  // namespace

uint16_t CurrentError = 0;

StopServices& TheStopServices() {
  static StopServices services;
  return services;
}

std::string FatalReportBytes(uint16_t code, CallSite site) {
  std::string report(kCrLf);
  report += MessageForCode(code);
  if (IsErrorNumber(code)) {
    report += LookUpMessage(kTextIn);
    report += LookUpMessage(kTextModule);
    report += kModuleName;
    report += LookUpMessage(kTextAtAddress);
    report += FormatPlace(PlaceOf(site));
  }
  report += kCrLf;
  return report;
}

int ExitStatusFor(uint16_t code) {
  if (code == 0) return 0;
  return IsErrorNumber(code) ? code : 255;
}

int RunToEnd(const std::function<void()>& body) {
  SetStopRunning(false);
  CurrentError = 0;
  int status = 0;
  std::optional<RunTimeError> raised;
  std::optional<std::string> inUse;
  // A failing close in the stop is reported with the place of the call that
  // started the stop (for a signal, this call).
  CallSite stopSite = "stop from outside";
  try {
    body();
  } catch (const RunTimeError& error) {
    raised = error;
    stopSite = error.site;
  } catch (const ProgramStop& stop) {
    stopSite = stop.site;
  } catch (const SignalStop& stop) {
    status = 128 + stop.signal;
  } catch (const DriveInUseStop& stop) {
    inUse = stop.problem;
    status = 1;
  }
  // From here on nothing asks for a stop again: the report and the closes
  // below reach the host, and a host failure there must not leave this.
  SetStopRunning(true);
  if (raised) status = Report(raised->code, raised->site);

  // Close every channel; a failing close is reported and the closing starts
  // again with the channels still open (the failing one is already dropped).
  const StopServices& services = TheStopServices();
  for (bool closed = false; !closed && services.closeChannels;) {
    try {
      services.closeChannels();
      closed = true;
    } catch (const RunTimeError& error) {
      status = Report(error.code, stopSite);
    }
  }

  if (IsErrorNumber(CurrentError) && InputIsConsole && OutputIsConsole) {
    WritePrompt(kCrLf);
    WritePrompt(LookUpMessage(kTextContinuePrompt));
    if (services.awaitKey) services.awaitKey();
    WritePrompt(kCrLf);
  }
  if (services.restore) services.restore();
  // After the restore, so the lines stand on the terminal's own screen.
  if (inUse) ComplainAtStart(*inUse);
  if (!ErrorLines.empty()) platform::WriteAllBytes(platform::StandardStream::kError, ErrorLines);
  ErrorLines.clear();
  return status;
}

int StatusAtExit(int status) {
  const int signal = platform::PendingStopSignal();
  return status == 0 && signal != 0 ? 128 + signal : status;
}

}  // namespace kal
