#include "platform/host/host_posix.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace kal::platform {

FileIdentity IdentityOfStatus(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string HostDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> EnvironmentEntry(std::string_view prefix) {
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    if (text.substr(0, prefix.size()) == prefix) return std::string(text.substr(prefix.size()));
  }
  return std::nullopt;
}

std::optional<std::string> ExecutableDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::nullopt;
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
