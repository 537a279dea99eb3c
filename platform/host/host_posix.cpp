/*
 * Gives the POSIX answers to small host questions: stream descriptors, file identity, joining and
 * splitting paths, environment entries and where the running binary lies. Paths are handled as
 * plain text cut at '/'; only the executable lookup asks the file system. Nothing is kept between
 * calls, so no order of calls is needed.
 */
#include "platform/host/host_posix.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kal::platform {

int DescriptorOf(StandardStream stream) {
  return stream == StandardStream::kInput    ? STDIN_FILENO
         : stream == StandardStream::kOutput ? STDOUT_FILENO
                                             : STDERR_FILENO;
}

FileIdentity IdentityOfStatus(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string UsersPathOf(std::string_view path) { return std::string(path); }

// "/usr/bin" gives "/usr", "/usr" gives "/" and a bare "usr" gives ".", so the result is never
// empty.
std::string HostDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The prefix carries its '=': "LANG=" on the entry "LANG=de" gives "de". A variable set to nothing
// gives an empty string, an unset one nullopt.
std::optional<std::string> EnvironmentEntry(std::string_view prefix) {
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    if (text.substr(0, prefix.size()) == prefix) return std::string(text.substr(prefix.size()));
  }
  return std::nullopt;
}

std::optional<std::string> ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  // Without /proc: the path the program was started by, as the kernel kept
  // it, with its links resolved (the working directory is still the one it
  // was started in when a relative one is resolved at start).
  if (length <= 0) {
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    // A name without a slash is refused, since realpath would look for it in the working
    // directory.
    if (started == nullptr || std::strchr(started, '/') == nullptr ||
        realpath(started, path) == nullptr)
      return std::nullopt;
    length = static_cast<ssize_t>(std::strlen(path));
  }
  // readlink writes no terminating zero, so the length bounds the text.
  const std::string_view executable(path, static_cast<std::size_t>(length));
  const std::size_t slash = executable.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return std::string(slash == 0 ? "/" : executable.substr(0, slash));
}

std::string ProgramPath(const std::string& directory, std::string_view name) {
  return directory + "/" + std::string(name);
}

std::optional<std::string_view> SystemInterpreterName() { return std::nullopt; }

}  // namespace kal::platform
