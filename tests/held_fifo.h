#pragma once
// A named pipe that the test holds open for reading and writing, so that a
// program reading it (as an input file or as its standard input) waits for
// what the test offers and never sees the end.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace kal::testing {

class HeldFifo {
 public:
  explicit HeldFifo(std::string path) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0644) == 0)
      fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  HeldFifo(const HeldFifo&) = delete;
  HeldFifo& operator=(const HeldFifo&) = delete;
  ~HeldFifo() {
    if (fd_ >= 0) close(fd_);
  }

  const std::string& Path() const { return path_; }
  bool Ready() const { return fd_ >= 0; }

  /// Offers `bytes` as fast as the reader takes them until `enough` holds
  /// (without one, until all are in the pipe); false when that takes over 20 s.
  bool Feed(std::string_view bytes, const std::function<bool()>& enough = nullptr) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (enough ? enough() : bytes.empty()) return true;
      pollfd writable{fd_, POLLOUT, 0};
      if (bytes.empty() || poll(&writable, 1, 1) <= 0) {
        usleep(1000);
        continue;
      }
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return false;
  }

  /// Reads away whatever the pipe still holds, for a fresh start.
  void Discard() const {
    char buffer[65536];
    while (read(fd_, buffer, sizeof buffer) > 0) {
    }
  }

  /// True when every byte offered has been taken.
  bool Drained() const {
    int waiting = -1;
    return ioctl(fd_, FIONREAD, &waiting) == 0 && waiting == 0;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace kal::testing
