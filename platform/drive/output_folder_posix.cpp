#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/drive/drive.h"
#include "platform/drive/drive_posix.h"
#include "platform/drive/output_folder.h"
#include "platform/host/host_posix.h"

namespace kal::platform {

OutputPlace OutputPlaceOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {"ANSI", "ANSI/" + file};
  const std::string folder = file.substr(0, slash + 1) + "ANSI";
  return {folder, folder + "/" + file.substr(slash + 1)};
}

HostFailure UseOutputFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return FailureOfErrno(errno, false);
  SetDriveRoot(folder);
  // Without the open folder, names would be resolved from their paths, and
  // an output could be written through a link put at its name.
  if (BelowRoot(JoinHostPath(DriveRoot(), "x")).directory == AT_FDCWD)
    return FailureOfErrno(errno, false);
  return {};
}

FileIdentity IdentityOfHostPath(const std::string& hostPath) {
  const AtPath at = BelowRoot(hostPath);
  struct stat status {};
  if (fstatat(at.directory, at.path, &status, 0) != 0) return {};
  return IdentityOfStatus(status);
}

}  // namespace kal::platform
