/*
 * Works out where the converted copy of a host file goes, makes that folder the drive root, and
 * finds which file a path reaches.
 */
#include <windows.h>

#include "platform/drive/drive.h"
#include "platform/drive/drive_host.h"
#include "platform/drive/output_folder.h"
#include "platform/host/host_win32.h"

namespace kal::platform {

OutputPlace OutputPlaceOf(const std::string& file) {
  const std::size_t separator = file.find_last_of("\\/");
  if (separator == std::string::npos) return {"ANSI", "ANSI\\" + file};
  // The separator stays with the folder: C:\T\A.TXT gives C:\T\ANSI and C:\T\ANSI\A.TXT.
  const std::string folder = file.substr(0, separator + 1) + "ANSI";
  return {folder, folder + "\\" + file.substr(separator + 1)};
}

HostFailure UseOutputFolder(const std::string& folder) {
  if (!CreateDirectoryW(WideOf(folder).c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    const DWORD error = GetLastError();
    return {ConditionOfWindowsError(error, false), static_cast<int>(error)};
  }
  // ERROR_ALREADY_EXISTS is also what a plain file of that name gives, so this check comes before
  // the root is changed.
  if (!IsHostDirectory(folder))
    return {ConditionOfWindowsError(ERROR_DIRECTORY, false), ERROR_DIRECTORY};
  // Outputs here are always new files moved over their names, so no link
  // or second name is written through, whatever the folder's path reaches.
  SetDriveRoot(folder);
  return {};
}

FileIdentity IdentityOfHostPath(const std::string& hostPath) {
  FileIdentity identity;
  // Access 0 is enough to query the file, and FILE_FLAG_BACKUP_SEMANTICS lets a directory be
  // opened too.
  const HANDLE file = CreateFileW(WideOf(hostPath).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return identity;
  if (!IdentityOfHandle(file, &identity)) identity = {};
  CloseHandle(file);
  return identity;
}

}  // namespace kal::platform
