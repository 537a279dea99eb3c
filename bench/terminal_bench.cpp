// The renderer's cost per draw on a pseudo-terminal of 80 x 25: a draw that
// the frame limit skips (made once per converted line), a draw of one changed
// cell, and a redraw of every cell.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/drained_pty.h"
#include "platform/console/terminal.h"

namespace kal::platform {
namespace {

// The terminal opened on a pseudo-terminal in place of standard output for
// the time of one benchmark.
class PtyTerminal {
 public:
  PtyTerminal() : redirected_(pty_.Slave()) {
    setenv("TERM", "xterm-256color", 0);
    open_ = pty_.Slave() >= 0 && OpenTerminal();
  }
  ~PtyTerminal() { CloseTerminal(); }
  bool Open() const { return open_; }

 private:
  bench::DrainedPty pty_;
  bench::StdoutTo redirected_;
  bool open_ = false;
};

CellGrid Grey() {
  CellGrid cells;
  cells.fill(Cell{' ', 0x70});
  return cells;
}

void BM_DrawSkippedByTheFrameLimit(benchmark::State& state) {
  PtyTerminal terminal;
  if (!terminal.Open()) return state.SkipWithError("no terminal");
  CellGrid cells = Grey();
  const ScreenImage image{&cells, 1, 1, false};
  DrawTerminal(image, true);
  uint8_t digit = '0';
  for (auto _ : state) {
    cells[16 * kColumns + 30].code = digit = digit == '9' ? '0' : static_cast<uint8_t>(digit + 1);
    DrawTerminal(image, false);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawSkippedByTheFrameLimit);

void BM_DrawOneChangedCell(benchmark::State& state) {
  PtyTerminal terminal;
  if (!terminal.Open()) return state.SkipWithError("no terminal");
  CellGrid cells = Grey();
  const ScreenImage image{&cells, 1, 1, false};
  uint8_t digit = '0';
  for (auto _ : state) {
    cells[16 * kColumns + 30].code = digit = digit == '9' ? '0' : static_cast<uint8_t>(digit + 1);
    DrawTerminal(image, true);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawOneChangedCell);

void BM_DrawEveryCellChanged(benchmark::State& state) {
  PtyTerminal terminal;
  if (!terminal.Open()) return state.SkipWithError("no terminal");
  CellGrid cells = Grey();
  const ScreenImage image{&cells, 1, 1, false};
  uint8_t attribute = 0;
  for (auto _ : state) {
    attribute = static_cast<uint8_t>(attribute + 0x11);
    for (Cell& cell : cells) cell = Cell{219, attribute};
    DrawTerminal(image, true);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawEveryCellChanged);

}  // namespace
}  // namespace kal::platform

BENCHMARK_MAIN();
