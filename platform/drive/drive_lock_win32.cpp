#include <windows.h>

#include <cstdio>

#include "platform/drive/drive_lock.h"
#include "platform/host/host_text.h"
#include "platform/host/host_win32.h"

// The lock is a named mutex made from the directory's identity, so every
// name of the directory meets the same lock. Its handle is not inherited,
// and the system drops it when the process ends, however it ends.

namespace kal::platform {
namespace {

/// What a lock is taken on, and how its refusals are told: messages with a
/// "%s" for the path and, in `cannotTake`, a second for the host's reason.
struct LockTarget {
  const std::string& path;
  const char* inUse;
  const char* cannotTake;
};

// The identity of the directory `target.path`; false with the message in `problem`.
bool IdentifyDirectory(const LockTarget& target, FileIdentity* identity, std::string* problem) {
  const HANDLE directory = CreateFileW(WideOf(FullHostPath(target.path)).c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool known = directory != INVALID_HANDLE_VALUE && IdentityOfHandle(directory, identity);
  const DWORD error = GetLastError();
  if (directory != INVALID_HANDLE_VALUE) CloseHandle(directory);
  if (!known)
    *problem = HostText(target.cannotTake, {ShownName(target.path), WindowsReason(error)});
  return known;
}

// Takes the lock on the directory `identity`; nullptr with the message in `problem`.
HANDLE Lock(const LockTarget& target, const FileIdentity& identity, std::string* problem) {
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"Global\\kalmiron-%08llx-%016llx%016llx",
                static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.inodeHigh),
                static_cast<unsigned long long>(identity.inode));
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  const DWORD error = GetLastError();
  if (mutex != nullptr && error != ERROR_ALREADY_EXISTS) return mutex;
  if (mutex != nullptr) CloseHandle(mutex);
  *problem = mutex != nullptr || error == ERROR_ACCESS_DENIED
                 ? HostText(target.inUse, {ShownName(target.path)})
                 : HostText(target.cannotTake, {ShownName(target.path), WindowsReason(error)});
  return nullptr;
}

}  // namespace

std::optional<DriveLock> DriveLock::Take(const std::string& root, std::string* problem) {
  const LockTarget target{root, "drive C: %s is in use by another running kalmiron",
                          "cannot lock drive C: %s: %s"};
  FileIdentity identity;
  if (!IdentifyDirectory(target, &identity, problem)) return std::nullopt;
  const HANDLE mutex = Lock(target, identity, problem);
  if (mutex == nullptr) return std::nullopt;
  return DriveLock(reinterpret_cast<std::intptr_t>(mutex), identity);
}

bool HoldDirectoryLock(std::optional<DriveLock>& held, const std::string& directory,
                       std::string* problem) {
  const LockTarget target{directory, "directory %s is in use by another running kalmiron",
                          "cannot lock directory %s: %s"};
  FileIdentity identity;
  if (!IdentifyDirectory(target, &identity, problem)) {
    held.reset();
    return false;
  }
  if (held && held->Identity() == identity) return true;
  held.reset();
  const HANDLE mutex = Lock(target, identity, problem);
  if (mutex == nullptr) return false;
  held = DriveLock(reinterpret_cast<std::intptr_t>(mutex), identity);
  return true;
}

DriveLock::~DriveLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace kal::platform
