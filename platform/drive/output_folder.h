#pragma once
// A folder of the host, outside any drive, that converted copies of files go
// into by the drive's output rules: it is made drive C:'s root for the time,
// so every output written there is resolved from the open folder and replaces
// links, files of several names and special files as an output of the drive
// does (drive.h, HostFile::OpenForWriting).

#include <string>

#include "platform/host/host.h"

namespace kal::platform {

/// The folder `ANSI` beside the host file `file` (any host path), and the
/// host path of the file's copy in it, under the file's own name.
struct OutputPlace {
  std::string folder;
  std::string copy;
};
OutputPlace OutputPlaceOf(const std::string& file);

/// Makes the host directory `folder` (made first when it is missing; the
/// directory that holds it must exist) drive C:'s root, open as a start opens
/// the root. The failure, with its host code, when it cannot be made or opened.
HostFailure UseOutputFolder(const std::string& folder);

/// The file that the host path names, a symbolic link followed; an inode of
/// 0 when there is none.
FileIdentity IdentityOfHostPath(const std::string& hostPath);

}  // namespace kal::platform
