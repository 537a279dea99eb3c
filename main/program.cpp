#include "main/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "main/command_line.h"
#include "main/main_loop.h"
#include "platform/host_console.h"
#include "runtime/start_up.h"
#include "runtime/stop_sequence.h"
#include "screen/console_stop.h"

namespace kal {
namespace {

/// Writes `text` to standard error, prefixed with the program's name.
void Complain(const std::string& text) {
  platform::WriteAllBytes(STDERR_FILENO, "kalmiron: " + text + "\n");
}

/// Writes an answer of the command line to standard output: exit status 0,
/// or 1 when standard output refuses it.
int Answer(const std::string& text) {
  errno = 0;
  if (platform::WriteStandardOutput(text)) return 0;
  Complain(std::string("cannot write to standard output") +
           (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
  return 1;
}

}  // namespace

int RunKalmiron(const std::vector<std::string>& arguments) {
  const CommandLineRequest request = ReadCommandLine(arguments);
  switch (request.kind) {
    case CommandLineRequest::kHelp:
      return Answer(HelpText(platform::ChooseDriveRoot()));
    case CommandLineRequest::kVersion:
      return Answer(VersionText());
    case CommandLineRequest::kUsageError:
      platform::WriteAllBytes(STDERR_FILENO, UsageErrorLine(request.unexpected));
      return 2;
    case CommandLineRequest::kRun:
      break;
  }
  std::string problem;
  if (!StartRunTime(&problem)) {
    Complain(problem);
    return 1;
  }
  return RunToEnd([] {
    StartConsole();
    MainLoop();
  });
}

}  // namespace kal
