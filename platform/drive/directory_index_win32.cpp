#include <windows.h>

#include "platform/drive/directory_index.h"
#include "platform/drive/drive.h"
#include "platform/drive/drive_host.h"
#include "platform/host/host_win32.h"

// Windows keeps no index: a directory's names are read each time they are
// needed, which is always exact.

namespace kal::platform {
namespace {

uint64_t Reads = 0;

/// Whether the reparse point `path` (a symbolic link or junction) leads to
/// an existing file or directory.
bool LeadsSomewhere(const std::wstring& path) {
  const HANDLE target =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return false;
  CloseHandle(target);
  return true;
}

}  // namespace

std::optional<DosNameTable> ReadDosNames(const std::string& directory, HostCondition* failure) {
  const std::wstring wideDirectory = WideOf(JoinHostPath(directory, ""));
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW((wideDirectory + L"*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    *failure = ConditionOfWindowsError(GetLastError(), false);
    return std::nullopt;
  }
  ++Reads;
  HostNames names;
  DWORD error = ERROR_SUCCESS;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // A link whose target is missing names no file, as on every host.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        !LeadsSomewhere(wideDirectory + found.cFileName))
      continue;
    if (!names.Add(Utf8Of(name))) {
      error = ERROR_NOT_ENOUGH_MEMORY;  // more names than one table holds
      break;
    }
  } while (FindNextFileW(search, &found));
  if (error == ERROR_SUCCESS && GetLastError() != ERROR_NO_MORE_FILES) error = GetLastError();
  FindClose(search);
  if (error != ERROR_SUCCESS) {
    *failure = ConditionOfWindowsError(error, false);
    return std::nullopt;
  }
  return NameEntries(std::move(names));
}

std::shared_ptr<const DosNameTable> CurrentDosNames(const std::string& directory,
                                                    HostCondition* failure,
                                                    DirectoryLookup lookup) {
  if (lookup == DirectoryLookup::kOnPath && !IsHostDirectory(directory)) {
    *failure = HostCondition::kMissingPath;
    return nullptr;
  }
  std::optional<DosNameTable> names = ReadDosNames(directory, failure);
  if (!names) return nullptr;
  return std::make_shared<const DosNameTable>(std::move(*names));
}

void TakeDirectoryChanges() {}

void NoteCreated(const std::string&, const std::string&) {}

void NoteNewDriveRoot() {}

void UseDirectoryIndex(bool) {}

uint64_t DirectoryReads() { return Reads; }

std::size_t IndexedDirectories() { return 0; }

}  // namespace kal::platform
