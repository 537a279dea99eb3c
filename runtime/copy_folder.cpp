#include "runtime/copy_folder.h"

#include <optional>

#include "platform/drive/drive.h"
#include "platform/drive/drive_lock.h"
#include "platform/drive/output_folder.h"
#include "runtime/request_errors.h"

namespace kal {
namespace {

// The lock on the folder in use, by its identity: a folder shared with a
// drive's ANSI through a link is held against that drive's passes too.
std::optional<platform::DriveLock> HeldCopyLock;

}  // namespace

std::string CopyFolderOf(const std::string& file) { return platform::OutputPlaceOf(file).folder; }

CopyTarget PrepareCopyFolder(const std::string& file, CallSite site) {
  const platform::OutputPlace place = platform::OutputPlaceOf(file);
  const platform::HostFailure failure = platform::UseOutputFolder(place.folder);
  if (failure.condition != platform::HostCondition::kOk) {
    HeldCopyLock.reset();
    RaiseFor(failure.condition, FileRequest::kOpenOutput, site);
  }
  CopyTarget target;
  if (platform::HoldDirectoryLock(HeldCopyLock, platform::DriveRoot(), &target.problem))
    target.path = place.copy;
  return target;
}

}  // namespace kal
