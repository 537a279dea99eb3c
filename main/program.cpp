#include "main/program.h"

#include <cstdio>
#include <string>

#include "main/main_loop.h"
#include "platform/drive.h"
#include "platform/host_console.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "runtime/console_flags.h"
#include "runtime/stop_sequence.h"
#include "runtime/text_channel.h"
#include "screen/screen.h"

namespace kal {
namespace {

// The reports shown on the console, written again once the terminal is back.
std::string ConsoleReports;

// The continue prompt's pause before the key wait, in place of a busy loop.
constexpr int kPromptPauseMilliseconds = 150;

void WriteReportBytes(std::string_view bytes) {
  if (OutputNotConsole) {
    PresentScreen(true);  // the screen's buffered characters come first
    platform::WriteStandardOutput(bytes);
    return;
  }
  WriteTeletype(bytes);
  PresentScreen(true);
  ConsoleReports += bytes;
}

// The prompt shows only on the console, and only while the program runs: it is
// not written again on the restored terminal.
void WritePromptBytes(std::string_view bytes) {
  WriteTeletype(bytes);
  PresentScreen(true);
}

void AwaitContinueKey() {
  PresentScreen(true);
  platform::Sleep(kPromptPauseMilliseconds);
  platform::DiscardKeys();
  while (!platform::ReadKey(100) && !platform::PendingStopSignal()) {
  }
}

void RestoreHost() {
  CloseScreen();
  platform::CloseKeyboard();
  if (!ConsoleReports.empty()) platform::WriteOnRestoredTerminal(ConsoleReports);
}

// Start-up: the old platform's version and memory checks have no meaning on
// Linux; what remains is the console flags and taking over the terminal.
void StartUp() {
  platform::InstallStopSignals();
  SetConsoleFlags();
  StopServices& services = TheStopServices();
  services.writeReport = WriteReportBytes;
  services.writePrompt = WritePromptBytes;
  services.awaitKey = AwaitContinueKey;
  services.restore = RestoreHost;
  services.closeChannels = CloseChannelsForStop;
  if (!InputNotConsole) platform::OpenKeyboard();
  StartScreen(!OutputNotConsole);
}

}  // namespace

int RunKalmiron() {
  std::string problem;
  if (!platform::StartDrive(&problem)) {
    std::fprintf(stderr, "kalmiron: %s\n", problem.c_str());
    return 1;
  }
  return RunToEnd([] {
    StartUp();
    MainLoop();
  });
}

}  // namespace kal
