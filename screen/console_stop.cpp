#include "screen/console_stop.h"

#include <string>
#include <string_view>

#include "platform/console/keyboard.h"
#include "platform/console/terminal.h"
#include "platform/host/host_console.h"
#include "runtime/console_flags.h"
#include "runtime/stop_sequence.h"
#include "screen/screen.h"
#include "screen/standard_output.h"

namespace kal {
namespace {

// The reports shown on the console, written again once the terminal is back.
std::string ConsoleReports;

// The continue prompt's pause before the key wait, in place of a busy loop.
constexpr int kPromptPauseMilliseconds = 150;

void WriteReportBytes(std::string_view bytes) {
  if (!OutputIsConsole) {
    PresentScreen(Present::Now);  // the screen's buffered characters come first
    // A standard output that refused them cannot take the report either; its
    // line on standard error (runtime/error_lines.h) still tells it.
    if (!OutputFailed()) platform::WriteAllBytes(platform::StandardStream::kOutput, bytes);
    return;
  }
  WriteTeletype(bytes);
  PresentScreen(Present::Now);
  ConsoleReports += bytes;
}

// The prompt shows only on the console, and only while the program runs: it is
// not written again on the restored terminal.
void WritePromptBytes(std::string_view bytes) {
  WriteTeletype(bytes);
  PresentScreen(Present::Now);
}

void AwaitContinueKey() {
  PresentScreen(Present::Now);
  platform::Sleep(kPromptPauseMilliseconds);
  platform::DiscardKeys();
  while (!platform::ReadKey(-1) && !platform::PendingStopSignal()) {
  }
}

void RestoreConsole() {
  CloseScreen();
  platform::CloseKeyboard();
  if (!ConsoleReports.empty()) platform::WriteOnRestoredTerminal(ConsoleReports);
}

}  // namespace

void StartConsole() {
  StopServices& services = TheStopServices();
  services.writeReport = WriteReportBytes;
  services.writePrompt = WritePromptBytes;
  services.awaitKey = AwaitContinueKey;
  services.restore = RestoreConsole;
  // The keyboard comes first: the terminal keeps the input modes it finds.
  if (InputIsConsole) platform::OpenKeyboard();
  StartScreen(OutputIsConsole);
}

}  // namespace kal
