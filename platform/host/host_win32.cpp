#include "platform/host/host_win32.h"

#include <cstring>
#include <optional>
#include <vector>

namespace kal::platform {

std::wstring WideOf(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string WindowsReason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason =
      length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                             reason.back() == L'.' || reason.back() == L' '))
    reason.pop_back();
  return Utf8Of(reason);
}

HostCondition ConditionOfWindowsError(DWORD error, bool lastComponent) {
  switch (error) {
    case ERROR_SUCCESS:
      return HostCondition::kOk;
    case ERROR_FILE_NOT_FOUND:
      return lastComponent ? HostCondition::kMissingFile : HostCondition::kMissingPath;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:  // a file where the path needs a directory
      return HostCondition::kMissingPath;
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return HostCondition::kAccessRefused;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return HostCondition::kSharingViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return HostCondition::kDiskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return HostCondition::kNoMemory;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostCondition::kNoFreeHandle;
    case ERROR_WRITE_PROTECT:
      return HostCondition::kWriteProtected;
    case ERROR_BAD_UNIT:
      return HostCondition::kUnknownUnit;
    case ERROR_NOT_READY:
      return HostCondition::kNotReady;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
      return HostCondition::kUnreadableMedium;
    case ERROR_WRITE_FAULT:
      return HostCondition::kWriteFault;
    default:
      return HostCondition::kOtherFailure;
  }
}

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  path += name;
  return path;
}

std::string HostDirectoryOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return ".";
  // "C:\" (and "\\?\C:\") keeps its separator: "C:" alone is the current
  // directory of C:.
  if (separator == 0 || path[separator - 1] == ':') return path.substr(0, separator + 1);
  return path.substr(0, separator);
}

bool IsFullHostPath(std::string_view path) {
  return path.size() >= 4 && path[0] == '\\' && path[1] == '\\' &&
         (path[2] == '?' || path[2] == '.') && path[3] == '\\';
}

std::string FullHostPath(const std::string& path) {
  if (IsFullHostPath(path)) return path;
  const std::wstring wide = WideOf(path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), length, full.data(), nullptr));
  const std::string made = Utf8Of(full);
  if (IsFullHostPath(made)) return made;  // a device, as the system names it
  if (made.size() >= 2 && made[0] == '\\' && made[1] == '\\') return "\\\\?\\UNC" + made.substr(1);
  return "\\\\?\\" + made;
}

bool IdentityOfHandle(HANDLE handle, FileIdentity* identity) {
  // The 128-bit id where the volume has one (ReFS gives no unique 64-bit
  // index); else the volume serial number and the 64-bit index.
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    static_assert(sizeof id.FileId.Identifier == 2 * sizeof identity->inode);
    identity->device = id.VolumeSerialNumber;
    std::memcpy(&identity->inode, id.FileId.Identifier, sizeof identity->inode);
    std::memcpy(&identity->inodeHigh, id.FileId.Identifier + sizeof identity->inode,
                sizeof identity->inodeHigh);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity->device = information.dwVolumeSerialNumber;
  identity->inode =
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  identity->inodeHigh = 0;
  return true;
}

std::optional<std::string> EnvironmentEntry(std::string_view prefix) {
  // The wide block is the environment as the system keeps it; the narrow one
  // would be in the ANSI code page.
  wchar_t* const block = GetEnvironmentStringsW();
  if (block == nullptr) return std::nullopt;
  std::optional<std::string> found;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::string text = Utf8Of(entry);
    if (text.compare(0, prefix.size(), prefix) == 0 && text.size() >= prefix.size()) {
      found = text.substr(prefix.size());
      break;
    }
  }
  FreeEnvironmentStringsW(block);
  return found;
}

std::optional<std::string> ExecutableDirectory() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      const std::wstring_view executable(path.data(), length);
      const std::size_t separator = executable.find_last_of(L"\\/");
      if (separator == std::wstring_view::npos) return std::nullopt;
      // "C:\" keeps its separator: "C:" alone is the current directory of C:.
      return Utf8Of(executable.substr(0, separator == 2 ? 3 : separator));
    }
    path.resize(path.size() * 2);
  }
}

std::string ProgramPath(const std::string& directory, std::string_view name) {
  const bool separated =
      !directory.empty() && (directory.back() == '\\' || directory.back() == '/');
  return directory + (separated ? "" : "\\") + std::string(name) + ".exe";
}

std::optional<std::string_view> SystemInterpreterName() { return "CMD.EXE"; }

}  // namespace kal::platform
