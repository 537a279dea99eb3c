#include "platform/drive/drive_root.h"
#include "platform/host/host.h"
#include "platform/host/host_text.h"

namespace kal::platform {

// Drive C: of the old programs is the real C: here; it is never created.
DriveRootChoice ChooseDriveRoot() {
  if (const std::optional<std::string> named = EnvironmentEntry("KALMIRON_DRIVE_C=");
      named && !named->empty())
    return {*named, true};
  return {"C:\\", false};
}

std::string DriveRootHelp(const DriveRootChoice& root) {
  if (root.named) {
    return HostText(
        "Drive C: is the folder named by KALMIRON_DRIVE_C:\n  %s\n"
        "It must exist. Without KALMIRON_DRIVE_C, drive C: is the real C:\\.\n",
        {ShownName(root.path)});
  }
  return HostText(
      "Drive C: is the real drive\n  %s\n"
      "To use another folder as drive C:, set KALMIRON_DRIVE_C to it (a Windows\n"
      "path; the folder must exist).\n",
      {ShownName(root.path)});
}

}  // namespace kal::platform
