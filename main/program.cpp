#include "main/program.h"

#include <string>

#include "main/main_loop.h"
#include "runtime/command_line.h"
#include "runtime/start_up.h"
#include "runtime/stop_sequence.h"
#include "screen/console_stop.h"

namespace kal {

int RunKalmiron(const std::vector<std::string>& arguments) {
  const CommandLineRequest request = ReadCommandLine(arguments);
  if (request.kind != CommandLineRequest::kRun) return AnswerCommandLine(request);
  std::string problem;
  if (!StartRunTime(&problem)) {
    ComplainAtStart(problem);
    return 1;
  }
  return RunToEnd([] {
    StartConsole();
    MainLoop();
  });
}

}  // namespace kal
