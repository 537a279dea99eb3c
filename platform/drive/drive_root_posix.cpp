#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/drive/drive.h"
#include "platform/drive/drive_root.h"

namespace kal::platform {
namespace {

/// The user's home: HOME, else the password entry; empty when there is none.
std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
    return user->pw_dir;
  return "";
}

}  // namespace

DriveRootChoice ChooseDriveRoot() {
  if (const char* named = std::getenv("KALMIRON_DRIVE_C"); named != nullptr && *named != '\0') {
    return {named, true};
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return {JoinHostPath(data, "kalmiron/drive_c"), false};
  }
  const std::string home = HomeDirectory();
  if (home.empty()) return {"", false};
  return {JoinHostPath(home, ".local/share/kalmiron/drive_c"), false};
}

}  // namespace kal::platform
