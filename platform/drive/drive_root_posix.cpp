/*
 * Picks the host directory for drive C: by taking the first source that qualifies, then words the
 * help text from that choice. The path is not checked here, so it may name nothing yet. An empty
 * path with `named` false carries the lack of a home directory from the first step to the second.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/drive/drive.h"
#include "platform/drive/drive_root.h"
#include "platform/host/host_text.h"

namespace kal::platform {
namespace {

/// The user's home: HOME, else the password entry; empty when there is none.
std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  // The entry lies in storage the C library may reuse at the next lookup; the returned string is a
  // copy.
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
    return user->pw_dir;
  return "";
}

}  // namespace

DriveRootChoice ChooseDriveRoot() {
  if (const char* named = std::getenv("KALMIRON_DRIVE_C"); named != nullptr && *named != '\0') {
    return {named, true};
  }
  // An empty value fails here too, its first character being the terminator.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return {JoinHostPath(data, "kalmiron/drive_c"), false};
  }
  const std::string home = HomeDirectory();
  // Stops before the join, so that DriveRootHelp can tell this case by the empty path.
  if (home.empty()) return {"", false};
  return {JoinHostPath(home, ".local/share/kalmiron/drive_c"), false};
}

std::string DriveRootHelp(const DriveRootChoice& root) {
  if (root.named) {
    return HostText(
        "Drive C: is the host directory named by KALMIRON_DRIVE_C:\n  %s\n"
        "It must exist. Without KALMIRON_DRIVE_C, drive C: is\n"
        "$XDG_DATA_HOME/kalmiron/drive_c (~/.local/share/kalmiron/drive_c),\n"
        "created at the first start.\n",
        {ShownName(root.path)});
  }
  if (!root.path.empty()) {
    return HostText(
        "Drive C: is the host directory\n  %s\n"
        "created with its TMP directory at the first start. To use another\n"
        "directory as drive C:, set KALMIRON_DRIVE_C to it.\n",
        {ShownName(root.path)});
  }
  return HostText(
      "Drive C: has no default here, as there is no home directory: set\n"
      "KALMIRON_DRIVE_C to the directory to use as drive C:.\n");
}

}  // namespace kal::platform
