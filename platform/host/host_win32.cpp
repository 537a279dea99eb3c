#include "platform/host/host_win32.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/host/cp437.h"

namespace kal::platform {

// Host names are UTF-16 as the file system keeps them, which need not be
// well formed: a lone surrogate is carried through UTF-8 as its own three
// bytes (ED A0 80 to ED BF BF), so every name read from a directory opens
// the same entry again, as a name of any bytes does on POSIX.

std::wstring WideOf(std::string_view utf8) {
  std::wstring wide;
  wide.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto byte = [&](std::size_t i) -> unsigned {
      return static_cast<unsigned char>(utf8[at + i]);
    };
    const auto follows = [&](std::size_t i) {
      return at + i < utf8.size() && (byte(i) & 0xC0) == 0x80;
    };
    const unsigned lead = byte(0);
    char32_t code = 0xFFFD;
    std::size_t length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if (lead >= 0xC2 && lead < 0xE0 && follows(1)) {
      code = ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && follows(1) && follows(2)) {
      code = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
      length = 3;
      if (code < 0x800) code = 0xFFFD;  // an overlong form
    } else if (lead >= 0xF0 && lead < 0xF5 && follows(1) && follows(2) && follows(3)) {
      code = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
             (byte(3) & 0x3F);
      length = 4;
      if (code < 0x10000 || code > 0x10FFFF) code = 0xFFFD;
    }
    if (code >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code);
    }
    at += length;
  }
  return wide;
}

std::string Utf8Of(std::wstring_view wide) {
  std::string utf8;
  utf8.reserve(wide.size());
  for (std::size_t at = 0; at < wide.size(); ++at) {
    char32_t code = static_cast<char16_t>(wide[at]);
    if (code >= 0xD800 && code < 0xDC00 && at + 1 < wide.size() &&
        static_cast<char16_t>(wide[at + 1]) >= 0xDC00 &&
        static_cast<char16_t>(wide[at + 1]) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(wide[++at]) - 0xDC00);
    }
    AppendUtf8(code, utf8);
  }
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
  // System messages end in a full stop and line break: "Access is denied.\r\n" becomes "Access is
  // denied", ready to stand inside a longer line.
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                             reason.back() == L'.' || reason.back() == L' '))
    reason.pop_back();
  return Utf8Of(reason);
}

DWORD StandardHandleOf(StandardStream stream) {
  return stream == StandardStream::kInput    ? STD_INPUT_HANDLE
         : stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE
                                             : STD_ERROR_HANDLE;
}

// Every code a file, directory or stream call can give, by what a user of the
// old platform would have been told: the classic codes below 32 are its own
// device errors; the later ones join the condition of their nearest classic
// kind, as the errno values do on POSIX. A code that is none of these (an
// invalid handle or parameter, a call the device does not support, a closed
// pipe, which the standard streams tell by its code) takes the request's own
// rule.
HostCondition ConditionOfWindowsError(DWORD error, bool lastComponent) {
  switch (error) {
    case ERROR_SUCCESS:
      return HostCondition::kOk;
    // A name that no file can have is a file (or a directory of the path)
    // that is not there, as a missing name is.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:          // 123: characters no name may hold
    case ERROR_BAD_PATHNAME:          // 161
    case ERROR_FILENAME_EXCED_RANGE:  // 206: a component too long
    case ERROR_BUFFER_OVERFLOW:       // 111: a name too long for the call
      return lastComponent ? HostCondition::kMissingFile : HostCondition::kMissingPath;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:  // a file where the path needs a directory
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_REM_NOT_LIST:
      return HostCondition::kMissingPath;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANNOT_MAKE:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
    case 740:                          // ERROR_ELEVATION_REQUIRED, which MinGW does not name
    case ERROR_CANT_ACCESS_FILE:       // 1920: a reparse point the system cannot follow
    case ERROR_CANT_RESOLVE_FILENAME:  // 1921: links without end
    case ERROR_NOT_A_REPARSE_POINT:
    case ERROR_INVALID_REPARSE_DATA:
    case ERROR_FILE_ENCRYPTED:
    case ERROR_ENCRYPTION_FAILED:
    case 225:  // ERROR_VIRUS_INFECTED
    case 226:  // ERROR_VIRUS_DELETED
      return HostCondition::kAccessRefused;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_NETWORK_BUSY:
      return HostCondition::kSharingViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
    case ERROR_FILE_TOO_LARGE:
      return HostCondition::kDiskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_WORKING_SET_QUOTA:
      return HostCondition::kNoMemory;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_SHARING_BUFFER_EXCEEDED:
      return HostCondition::kNoFreeHandle;
    case ERROR_WRITE_PROTECT:
      return HostCondition::kWriteProtected;
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return HostCondition::kUnknownUnit;
    case ERROR_NOT_READY:
    case ERROR_WRONG_DISK:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_MEDIA_CHANGED:
    case ERROR_DEVICE_NOT_CONNECTED:
      return HostCondition::kNotReady;
    case ERROR_NOT_DOS_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
      return HostCondition::kUnknownMedium;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_FILE_INVALID:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_BAD_NET_RESP:
      return HostCondition::kUnreadableMedium;
    case ERROR_WRITE_FAULT:
    case ERROR_OUT_OF_PAPER:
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

std::string UsersPathOf(std::string_view path) {
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
  if (path.starts_with("\\\\?\\")) return std::string(path.substr(4));
  return std::string(path);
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
  std::string made = Utf8Of(full);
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
  // The block is a row of NUL-terminated strings closed by an empty one, so each step skips the
  // text and its NUL.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::string text = Utf8Of(entry);
    if (text.compare(0, prefix.size(), prefix) == 0 && text.size() >= prefix.size()) {
      found = text.substr(prefix.size());
      // Leaves the loop instead of returning, so that the block is freed on every path.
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
    // A truncated path returns the full buffer size, so only a smaller length proves that it
    // fitted. A path of 300 characters fails at 260, then fits after doubling to 520.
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
  // A drive root already ends in a separator: "C:\" and "run" give "C:\run.exe", while "C:\kal"
  // gets one added.
  const bool separated =
      !directory.empty() && (directory.back() == '\\' || directory.back() == '/');
  return directory + (separated ? "" : "\\") + std::string(name) + ".exe";
}

std::optional<std::string_view> SystemInterpreterName() { return "CMD.EXE"; }

}  // namespace kal::platform
