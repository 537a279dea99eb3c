#include "platform/host/host.h"

namespace kal::platform {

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

std::string UpperCaseLetters(std::string_view bytes) {
  std::string upper(bytes);
  for (char& c : upper) c = UpperCaseLetter(c);
  return upper;
}

}  // namespace kal::platform
