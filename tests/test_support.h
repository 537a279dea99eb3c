#pragma once
// Test helpers shared by every test area: temporary drive directories, files
// in them and snapshots of them, bytes written in hexadecimal, environment
// entries set for one test, the run-time error a call raises, waiting for a
// condition, and binaries started as a user would start them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it to us

namespace kal::testing {

/// The binaries under test, where the build leaves them.
inline const std::string kProgram = KALMIRON_BINARY_DIR "/kalmiron";
inline const std::string kInterpreter = KALMIRON_BINARY_DIR "/kalmiron-command";

/// A fresh host directory, removed with everything in it at the end.
class TempDirectory {
 public:
  TempDirectory() {
    char pattern[] = "/tmp/kalmiron-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = std::filesystem::canonical(made).string();
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  /// The directory's host path.
  const std::string& Root() const { return root_; }
  /// The host path of `relative` below it.
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
};

/// A fresh host directory for drive C:, holding its TMP directory.
class TempDrive : public TempDirectory {
 public:
  TempDrive() { std::filesystem::create_directory(Path("TMP")); }
};

/// The bytes written as hexadecimal pairs separated by blanks, "41 0D 0A".
inline std::string Hex(const std::string& pairs) {
  std::istringstream in(pairs);
  std::string bytes;
  for (std::string pair; in >> pair;) bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
  return bytes;
}

/// Writes `bytes` to `path` and gives it `mode`.
inline void WriteHostFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

/// The bytes of the file at `path`, or nothing when it cannot be read.
inline std::optional<std::string> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/// The names in the host directory `directory`, sorted.
inline std::vector<std::string> HostEntries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// Everything below the host directory `root` (links not followed), an entry a
/// line: its relative path, type, mode, size, modification time and, for a
/// file, its bytes; with the root's own line first. Two equal snapshots mean
/// nothing was created, removed, written or touched in between.
inline std::string TreeSnapshot(const std::string& root) {
  std::vector<std::string> lines;
  const auto note = [&lines](const std::filesystem::path& path, const std::string& relative) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      lines.push_back(relative + " (gone)");
      return;
    }
    std::string line =
        relative + " " + std::to_string(status.st_mode) + " " + std::to_string(status.st_size) +
        " " + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    if (S_ISREG(status.st_mode)) line += " " + ReadHostFile(path).value_or("(unreadable)");
    lines.push_back(line);
  };
  note(root, ".");
  std::error_code error;
  for (auto entry = std::filesystem::recursive_directory_iterator(root, error);
       !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
    note(entry->path(), std::filesystem::relative(entry->path(), root).string());
  }
  std::sort(lines.begin() + 1, lines.end());
  std::string snapshot;
  for (const std::string& line : lines) snapshot += line + "\n";
  return snapshot;
}

/// Sets (or with nothing, removes) an environment entry for the life of the object.
class EnvironmentEntry {
 public:
  EnvironmentEntry(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  EnvironmentEntry(const EnvironmentEntry&) = delete;
  EnvironmentEntry& operator=(const EnvironmentEntry&) = delete;
  ~EnvironmentEntry() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

/// The state letter of process `pid` in /proc ('R' running, 'S' asleep in a wait, ...).
inline char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

/// Polls `condition` until it holds or `milliseconds` have passed; the polls
/// come quickly at first and then every 20 ms.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto step = std::chrono::milliseconds(1); !condition();
       step = std::min(2 * step, std::chrono::milliseconds(20))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

/// How a binary ended and what it wrote.
struct RunResult {
  int status = -1;         ///< the exit status, or 128 + the signal that ended it
  bool signalled = false;  ///< a signal ended it
  std::string out;
  std::string err;
};

/// How a binary is started, beyond its arguments, environment and input.
struct StartOptions {
  /// Standard input a pipe that stays open after the input's bytes, until
  /// CloseInput or Wait; otherwise a file of those bytes.
  bool holdInput = false;
  /// Standard output a pipe whose reading end is already closed; otherwise a file.
  bool closedOutputPipe = false;
  /// Standard output a pipe whose reading end the test holds and never reads
  /// (UnreadOutput), so a write waits once the pipe is full.
  bool unreadOutputPipe = false;
  /// Standard error a pipe of one page whose reading end the test holds and
  /// never reads (UnreadError); otherwise a file.
  bool unreadErrorPipe = false;
  /// Standard output this host file (such as /dev/full) instead.
  std::string outputPath = {};
  /// In a process group of its own.
  bool ownProcessGroup = false;
};

/// A binary started with its standard input from given bytes and its standard
/// output and error into files, with the test's environment plus `environment`
/// (an empty value removes an entry).
class StartedBinary {
 public:
  StartedBinary(const std::string& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment, const std::string& input,
                const StartOptions& options = {}) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text(*entry);
      if (!environment.count(text.substr(0, text.find('=')))) env.push_back(text);
    }
    for (const auto& [name, value] : environment) {
      if (!value.empty()) env.push_back(name + "=" + value);
    }
    std::vector<char*> argvPointers, envPointers;
    for (std::string& a : argv) argvPointers.push_back(a.data());
    argvPointers.push_back(nullptr);
    for (std::string& e : env) envPointers.push_back(e.data());
    envPointers.push_back(nullptr);

    // The pipes' ends close on exec; the child gets its end as a copy.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int inputEnds[2] = {-1, -1};
    if (options.holdInput) {
      if (pipe2(inputEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
      posix_spawn_file_actions_adddup2(&actions, inputEnds[0], 0);
    } else {
      WriteHostFile(files_.Path("in"), input);
      posix_spawn_file_actions_addopen(&actions, 0, files_.Path("in").c_str(), O_RDONLY, 0);
    }
    int outputEnds[2] = {-1, -1};
    if (options.closedOutputPipe || options.unreadOutputPipe) {
      if (pipe2(outputEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
      if (options.unreadOutputPipe) {
        unreadOutput_ = outputEnds[0];
      } else {
        close(outputEnds[0]);
      }
      posix_spawn_file_actions_adddup2(&actions, outputEnds[1], 1);
    } else if (!options.outputPath.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, options.outputPath.c_str(), O_WRONLY, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, files_.Path("out").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    int errorEnds[2] = {-1, -1};
    if (options.unreadErrorPipe) {
      if (pipe2(errorEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
      fcntl(errorEnds[0], F_SETPIPE_SZ, 4096);
      unreadError_ = errorEnds[0];
      posix_spawn_file_actions_adddup2(&actions, errorEnds[1], 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, files_.Path("err").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownProcessGroup) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    const int error = posix_spawn(&pid_, program.c_str(), &actions, &attributes,
                                  argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) pid_ = -1;
    if (outputEnds[1] >= 0) close(outputEnds[1]);
    if (errorEnds[1] >= 0) close(errorEnds[1]);
    if (options.holdInput) {
      // A pipe takes a small input at once, so this write does not wait for
      // the child; the reading end is kept until then, so it cannot fail for
      // want of a reader.
      heldInput_ = inputEnds[1];
      if (write(heldInput_, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        ADD_FAILURE() << "the input could not be written";
      }
      close(inputEnds[0]);
    }
  }
  StartedBinary(const StartedBinary&) = delete;
  StartedBinary& operator=(const StartedBinary&) = delete;
  ~StartedBinary() {
    CloseInput();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (unreadOutput_ >= 0) close(unreadOutput_);
    if (unreadError_ >= 0) close(unreadError_);
  }

  pid_t Pid() const { return pid_; }

  /// The reading end of an unread output pipe, or -1.
  int UnreadOutput() const { return unreadOutput_; }
  /// The reading end of an unread error pipe, or -1.
  int UnreadError() const { return unreadError_; }

  /// Sends more bytes on a held input.
  void SendInput(const std::string& bytes) {
    if (heldInput_ < 0 ||
        write(heldInput_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "the input could not be sent";
    }
  }

  /// Ends a held input: the binary reads the end of its input.
  void CloseInput() {
    if (heldInput_ >= 0) close(heldInput_);
    heldInput_ = -1;
  }

  /// What the binary has written to standard output so far.
  std::string OutputSoFar() const { return ReadHostFile(files_.Path("out")).value_or(""); }

  /// Ends a held input, waits for the end (at most `seconds`, then the binary
  /// is killed and the test fails) and gives the status and the output.
  RunResult Wait(int seconds = 30) {
    CloseInput();
    RunResult result;
    if (pid_ <= 0) {
      ADD_FAILURE() << "the binary could not be started";
      return result;
    }
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds * 1000)) {
      ADD_FAILURE() << "the binary did not end within " << seconds << " s";
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    result.signalled = WIFSIGNALED(status);
    result.status = result.signalled ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    result.out = OutputSoFar();
    result.err = ReadHostFile(files_.Path("err")).value_or("");
    return result;
  }

 private:
  TempDirectory files_;  // holds the streams' files
  pid_t pid_ = -1;
  int heldInput_ = -1;     ///< the writing end of a held input
  int unreadOutput_ = -1;  ///< the reading end of an unread output pipe
  int unreadError_ = -1;   ///< the reading end of an unread error pipe
};

/// Runs a binary to its end.
inline RunResult RunBinary(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::string& input = "") {
  return StartedBinary(program, arguments, environment, input).Wait();
}

/// A locale of its own for a test, made with the C library's localedef in a
/// directory of its own (named by LOCPATH); not made when the locale sources
/// are not installed.
class MadeLocale {
 public:
  MadeLocale(const std::string& source, const std::string& charset)
      : name_(source + "." + charset) {
    char pattern[] = "/tmp/kalmiron-locale-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    directory_ = pattern;
    RunBinary("/usr/bin/localedef", {"-i", source, "-f", charset, directory_ + "/" + name_}, {});
  }
  MadeLocale(const MadeLocale&) = delete;
  MadeLocale& operator=(const MadeLocale&) = delete;
  ~MadeLocale() {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }

  bool Made() const {
    return !directory_.empty() && std::filesystem::exists(directory_ + "/" + name_ + "/LC_CTYPE");
  }
  /// The environment entries that put a program into the locale.
  std::vector<std::string> Environment() const {
    return {"LOCPATH=" + directory_, "LANG=" + name_, "LC_ALL=" + name_};
  }

 private:
  std::string name_;
  std::string directory_;
};

/// Waits until `path` exists, at most `seconds`.
inline bool AwaitFile(const std::string& path, int seconds = 10) {
  return WaitUntil([&] { return std::filesystem::exists(path); }, seconds * 1000);
}

/// How often `what` stands in `text`, overlapping occurrences counted too.
inline int Occurrences(std::string_view text, std::string_view what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

/// `n` blanks.
inline std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

/// The lines of CR LF text, without their line ends.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace kal::testing
