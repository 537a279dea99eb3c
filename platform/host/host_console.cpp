#include "platform/host/host_console.h"

namespace kal::platform {

bool WriteAllBytes(int fd, std::string_view bytes) { return WriteBytes(fd, bytes) == 0; }

// Descriptor 1 is standard output on every host.
bool WriteStandardOutput(std::string_view bytes) { return WriteAllBytes(1, bytes); }

}  // namespace kal::platform
