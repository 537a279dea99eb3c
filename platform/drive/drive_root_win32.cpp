#include "platform/drive/drive_root.h"
#include "platform/host/host.h"

namespace kal::platform {

// Drive C: of the old programs is the real C: here; it is never created.
DriveRootChoice ChooseDriveRoot() {
  if (const std::optional<std::string> named = EnvironmentEntry("KALMIRON_DRIVE_C=");
      named && !named->empty())
    return {*named, true};
  return {"C:\\", false};
}

}  // namespace kal::platform
