#include "platform/drive/executable.h"

// Windows starts a program by its path only (CreateProcessW): the path is
// kept, and no handle is held.

namespace kal::platform {

HostFailure Executable::Open(const std::string& hostPath) {
  path_ = hostPath;
  return {};
}

void Executable::Close() {}

}  // namespace kal::platform
