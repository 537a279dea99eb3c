// The screen's cost per converted line: the line count written at its place,
// off the console with standard output going to /dev/null.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "screen/screen.h"

namespace kal {
namespace {

void BM_LineCountPerLine(benchmark::State& state) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  StartScreen(false);
  int32_t count = 0;
  for (auto _ : state) {
    SetPosition(16, 28);
    WriteInt32(++count, true);
  }
  PresentScreen(true);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineCountPerLine);

}  // namespace
}  // namespace kal

BENCHMARK_MAIN();
