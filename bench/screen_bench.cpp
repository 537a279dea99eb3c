// The screen's cost per converted line: the line count written at its place,
// as the conversion writes it after every line, off the console (standard
// output going to /dev/null) and on the console (a pseudo-terminal of 80 x 25
// that a thread reads empty).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/drained_pty.h"
#include "runtime/console_flags.h"
#include "screen/screen.h"

namespace kal {
namespace {

using bench::DrainedPty;
using bench::StdoutTo;

// The conversion's per-line screen writes, from the second line on.
void WriteLineCounts(benchmark::State& state) {
  int32_t count = 1;
  for (auto _ : state) {
    SetPosition(16, 28);
    WriteInt32(++count, ItemEnd::Closed);
  }
  PresentScreen(Present::Now);
  state.SetItemsProcessed(state.iterations());
}

void BM_LineCountOffTheConsole(benchmark::State& state) {
  const int null = open("/dev/null", O_WRONLY);
  {
    StdoutTo redirected(null);
    StartScreen(false);
    WriteLineCounts(state);
  }
  close(null);
}
BENCHMARK(BM_LineCountOffTheConsole);

void BM_LineCountOnTheConsole(benchmark::State& state) {
  DrainedPty pty;
  if (pty.Slave() < 0) return state.SkipWithError("no pseudo-terminal");
  setenv("TERM", "xterm-256color", 0);
  {
    StdoutTo redirected(pty.Slave());
    OutputIsConsole = true;
    StartScreen(true);  // sets the flag again when the terminal does not open
    if (!OutputIsConsole) {
      state.SkipWithError("the terminal did not open");
    } else {
      WriteLineCounts(state);
    }
    CloseScreen();
  }
}
BENCHMARK(BM_LineCountOnTheConsole);

}  // namespace
}  // namespace kal

BENCHMARK_MAIN();
