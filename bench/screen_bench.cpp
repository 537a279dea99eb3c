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

#include "runtime/console_flags.h"
#include "screen/screen.h"

namespace kal {
namespace {

// Standard output pointed at `target` for the life of the object.
class StdoutTo {
 public:
  explicit StdoutTo(int target) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(target, STDOUT_FILENO);
  }
  StdoutTo(const StdoutTo&) = delete;
  StdoutTo& operator=(const StdoutTo&) = delete;
  ~StdoutTo() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// A pseudo-terminal whose output a thread reads away, so the renderer never blocks.
class DrainedPty {
 public:
  DrainedPty() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    reader_ = std::thread([this] {
      char buffer[65536];
      while (!stop_) {
        pollfd entry{master_, POLLIN, 0};
        if (poll(&entry, 1, 10) > 0 && read(master_, buffer, sizeof buffer) <= 0) break;
      }
    });
  }
  DrainedPty(const DrainedPty&) = delete;
  DrainedPty& operator=(const DrainedPty&) = delete;
  ~DrainedPty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    close(slave_);
    close(master_);
  }
  int Slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_ = false;
  std::thread reader_;
};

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
    OutputNotConsole = false;
    StartScreen(true);  // sets the flag again when the terminal does not open
    if (OutputNotConsole) {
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
