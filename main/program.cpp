#include "main/program.h"

#include <cstdio>
#include <string>

#include "main/main_loop.h"
#include "runtime/start_up.h"
#include "runtime/stop_sequence.h"
#include "screen/console_stop.h"

namespace kal {

int RunKalmiron() {
  std::string problem;
  if (!StartRunTime(&problem)) {
    std::fprintf(stderr, "kalmiron: %s\n", problem.c_str());
    return 1;
  }
  return RunToEnd([] {
    StartConsole();
    MainLoop();
  });
}

}  // namespace kal
