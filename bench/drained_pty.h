#pragma once
// Pseudo-terminals for the benchmarks that draw: a terminal of 80 x 25 whose
// output a thread reads away, so the renderer never blocks, and standard
// output pointed at it for the time of one benchmark.

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace kal::bench {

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

}  // namespace kal::bench
