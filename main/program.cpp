/*
 * Chooses one way to run from the command line and gives its exit status. Filter runs and named
 * files return before StartRunTime, as they start a run time of their own, and other requests
 * except kRun are merely answered. The console run alone goes through RunToEnd and then writes its
 * closing lines.
 */
#include "main/program.h"

#include <string>

#include "main/convert_filter.h"
#include "main/main_loop.h"
#include "runtime/command_line.h"
#include "runtime/start_up.h"
#include "runtime/stop_sequence.h"
#include "runtime/text_warnings.h"
#include "screen/console_stop.h"

namespace kal {

int RunKalmiron(const std::vector<std::string>& arguments) {
  const CommandLineRequest request = ReadCommandLine(arguments);
  const ConversionMode mode =
      request.windows1252 ? ConversionMode::kWindows1252 : ConversionMode::kDefault;
  if (request.kind == CommandLineRequest::kConvert)
    return StatusAtExit(RunConvertFilter(request.files, mode));
  if (request.kind == CommandLineRequest::kFiles)
    return StatusAtExit(RunNamedFiles(request.files, mode));
  if (request.kind != CommandLineRequest::kRun) return AnswerCommandLine(request);
  std::string problem;
  if (!StartRunTime(&problem)) {
    ComplainAtStart(problem);
    return 1;
  }
  // MainLoop does not return, so RunToEnd gets the status from how the program ends, not from the
  // lambda.
  const int status = RunToEnd([mode] {
    StartConsole();
    MainLoop(mode);
  });
  // After the terminal is restored, so that the lines stay readable.
  WriteTextWarnings();
  if (LastPassFoundNoFile) TellWhereFilesGo();
  return StatusAtExit(status);
}

}  // namespace kal
