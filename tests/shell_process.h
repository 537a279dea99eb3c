#pragma once
// A real shell in a process of its own that changes files for a test: each
// command line runs to its end before Run returns, synchronised through the
// shell's pipes, so a test knows exactly which changes came before its next
// step.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it to us

namespace kal::testing {

/// /bin/sh, reading command lines from a pipe.
class ShellProcess {
 public:
  /// Starts the shell in the host directory `directory`.
  explicit ShellProcess(const std::string& directory) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    char shell[] = "/bin/sh";
    char* argv[] = {shell, nullptr};
    if (posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    toShell_ = input[1];
    fromShell_ = output[0];
    if (pid_ < 0) throw std::runtime_error("the shell could not be started");
    if (Run("cd '" + directory + "'") != 0) throw std::runtime_error("no " + directory);
  }
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;
  ~ShellProcess() {
    close(toShell_);
    close(fromShell_);
    waitpid(pid_, nullptr, 0);
  }

  /// Runs `line` and waits for its end; its exit status. What it writes to
  /// standard output goes to standard error.
  int Run(const std::string& line) {
    const std::string wrapped = "{ " + line + "\n} >&2 </dev/null; echo \"done $?\"\n";
    if (write(toShell_, wrapped.data(), wrapped.size()) != static_cast<ssize_t>(wrapped.size()))
      throw std::runtime_error("the shell takes no command");
    std::string answer;
    char byte = 0;
    while (answer.empty() || answer.back() != '\n') {
      if (read(fromShell_, &byte, 1) != 1) throw std::runtime_error("the shell ended");
      answer += byte;
    }
    return std::stoi(answer.substr(answer.find(' ') + 1));
  }

 private:
  pid_t pid_ = -1;
  int toShell_ = -1;
  int fromShell_ = -1;
};

}  // namespace kal::testing
