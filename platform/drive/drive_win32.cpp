#include <windows.h>

#include <utility>

#include "platform/drive/directory_index.h"
#include "platform/drive/directory_index_win32.h"
#include "platform/drive/drive.h"
#include "platform/drive/drive_host.h"
#include "platform/drive/drive_root.h"
#include "platform/host/host_text.h"
#include "platform/host/host_win32.h"

namespace kal::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// The host directory of drive C: (the working directory until the drive is started).
std::string Root = ".";
/// Root, held open without delete sharing, so that its path cannot be moved
/// or removed while the program runs.
HANDLE RootHandle = INVALID_HANDLE_VALUE;

/// What an open handle is.
struct HandleFacts {
  BY_HANDLE_FILE_INFORMATION information{};
  FileIdentity identity;
};

bool FactsOf(HANDLE handle, HandleFacts* facts) {
  return GetFileInformationByHandle(handle, &facts->information) != 0 &&
         IdentityOfHandle(handle, &facts->identity);
}

/// The length of the file the facts are of.
uint64_t LengthOf(const HandleFacts& facts) {
  return (uint64_t{facts.information.nFileSizeHigh} << 32) | facts.information.nFileSizeLow;
}

/// Opens `path` for `access`; a link is followed unless `flags` say otherwise.
HANDLE OpenPath(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  return CreateFileW(WideOf(path).c_str(), access, kShareAll, nullptr, disposition,
                     flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

/// The facts of the file `path` leads to; false when it cannot be opened.
bool FactsOfPath(const std::string& path, HandleFacts* facts, DWORD flags = 0) {
  const HANDLE handle = OpenPath(path, 0, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = FactsOf(handle, facts);
  CloseHandle(handle);
  return known;
}

bool IsDirectoryFacts(const HandleFacts& facts) {
  return (facts.information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsReadOnlyFile(const HandleFacts& facts) {
  return !IsDirectoryFacts(facts) &&
         (facts.information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

/// Seconds since 1970 of a Windows file time.
std::time_t UnixTimeOf(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  constexpr uint64_t kTicksTo1970 = 116444736000000000ULL;
  return ticks < kTicksTo1970 ? 0 : static_cast<std::time_t>((ticks - kTicksTo1970) / 10000000);
}

HostCondition LastCondition() { return ConditionOfWindowsError(GetLastError(), true); }

/// The last error as a failure that carries its code.
HostFailure LastFailure() {
  const DWORD error = GetLastError();
  return {ConditionOfWindowsError(error, true), static_cast<int>(error)};
}

/// The directory that holds `path`, and the entry's name there.
std::pair<std::string, std::string> PlaceOf(const std::string& path) {
  std::string directory = HostDirectoryOf(path);
  std::string name = path.substr(std::min(path.size(), directory.size() + 1));
  return {std::move(directory), std::move(name)};
}

/// Tells the directory index of the program's own new entry `path`.
void NoteNewEntry(const std::string& path) {
  const auto [directory, name] = PlaceOf(path);
  NoteCreated(directory, name);
}

/// The absolute form of `path`.
std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = WideOf(path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(written);
  return Utf8Of(full);
}

}  // namespace

DosEntry DescribeEntry(const std::string& directory, DosNameTable::value_type named) {
  DosEntry entry;
  entry.dosName = std::move(named.first);
  entry.hostName = std::move(named.second.hostName);
  entry.hidden = named.second.hidden;
  HandleFacts facts;
  if (!FactsOfPath(JoinHostPath(directory, entry.hostName), &facts)) return entry;
  entry.directory = IsDirectoryFacts(facts);
  entry.readOnly = IsReadOnlyFile(facts);
  entry.hidden = entry.hidden || (facts.information.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  entry.size = entry.directory ? 0
                               : (static_cast<uint64_t>(facts.information.nFileSizeHigh) << 32) |
                                     facts.information.nFileSizeLow;
  entry.modified = UnixTimeOf(facts.information.ftLastWriteTime);
  entry.identity = facts.identity;
  return entry;
}

bool IsHostDirectory(const std::string& path) {
  HandleFacts facts;
  return FactsOfPath(path, &facts) && IsDirectoryFacts(facts);
}

bool IsHiddenOnHost(const std::string& directory, const DosNameTable::value_type& named) {
  if (named.second.hidden) return true;
  const DWORD attributes =
      GetFileAttributesW(WideOf(JoinHostPath(directory, named.second.hostName)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool StartDrive(std::string* problem) {
  problem->clear();
  const DriveRootChoice root = ChooseDriveRoot();
  const std::string path = AbsolutePath(root.path);
  const std::string shown = root.named ? "KALMIRON_DRIVE_C=" + root.path : root.path;
  const DWORD attributes = GetFileAttributesW(WideOf(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *problem = shown + ": " + InLocaleCharset(WindowsReason(GetLastError()));
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *problem = HostText("%s is not a directory", {shown});
    return false;
  }
  SetDriveRoot(path);
  if (RootHandle == INVALID_HANDLE_VALUE) {
    *problem =
        "cannot open drive C: " + Root + ": " + InLocaleCharset(WindowsReason(GetLastError()));
    return false;
  }
  SetEnvironmentVariableW(L"KALMIRON_DRIVE_C", WideOf(Root).c_str());
  return true;
}

void SetDriveRoot(std::string hostDirectory) {
  // "C:\" keeps its separator: "C:" alone is the current directory of C:.
  while (hostDirectory.size() > 3 && (hostDirectory.back() == '/' || hostDirectory.back() == '\\'))
    hostDirectory.pop_back();
  Root = std::move(hostDirectory);
  const HANDLE old = std::exchange(
      RootHandle, CreateFileW(WideOf(Root).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
  NoteNewDriveRoot();
}

const std::string& DriveRoot() { return Root; }

const std::string& ChildDriveRoot() { return Root; }

HostCondition MakeDosDirectory(const std::vector<std::string>& components) {
  const HostLocation location = ResolveDosPath(components);
  if (location.condition != HostCondition::kOk) return location.condition;
  if (location.exists() || !location.creatable) return HostCondition::kAccessRefused;
  if (!CreateDirectoryW(WideOf(location.hostPath).c_str(), nullptr)) return LastCondition();
  NoteNewEntry(location.hostPath);
  return HostCondition::kOk;
}

uint64_t FreeBytes(const std::string& hostDirectory) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(WideOf(hostDirectory).c_str(), &available, nullptr, nullptr)) return 0;
  return available.QuadPart;
}

namespace {

/// The handle a HostFile holds.
HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

/// A file that an output may write in place: a regular file with no other
/// name, no link.
bool IsPlainFile(const HandleFacts& facts) {
  return (facts.information.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0 &&
         facts.information.nNumberOfLinks == 1;
}

// Puts a new empty regular file under the name `path`, in place of the link
// or the linked file there: created under a hidden name of its own in the
// same directory and moved over `path`, so every other name of the old file
// keeps its bytes. Sets *handle, open for writing.
HostFailure ReplaceWithNewFile(const std::string& path, HANDLE* handle) {
  const std::string directory = HostDirectoryOf(path);
  std::string scratch;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; created == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    scratch = JoinHostPath(directory, ".kalmiron-" + std::to_string(GetCurrentProcessId()) + "-" +
                                          std::to_string(attempt));
    created = OpenPath(scratch, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, 0);
    if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE) return LastFailure();
  if (!MoveFileExW(WideOf(scratch).c_str(), WideOf(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const HostFailure failure = LastFailure();
    CloseHandle(created);
    DeleteFileW(WideOf(scratch).c_str());
    return failure;
  }
  NoteMovedOver(directory, PlaceOf(scratch).second, PlaceOf(path).second);
  *handle = created;
  return {};
}

/// Whether `path` lies below the drive root.
bool IsBelowRoot(const std::string& path) {
  return path.size() > Root.size() && path.compare(0, Root.size(), Root) == 0 &&
         (path[Root.size()] == '/' || path[Root.size()] == '\\' || Root.back() == '\\');
}

}  // namespace

HostFailure HostFile::OpenChecked(const std::string& hostPath, bool writing) {
  const HANDLE handle =
      OpenPath(hostPath, writing ? GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING, 0);
  if (handle == INVALID_HANDLE_VALUE) return LastFailure();
  HandleFacts facts;
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  if (disk && !FactsOf(handle, &facts)) {
    const HostFailure failure = LastFailure();
    CloseHandle(handle);
    return failure;
  }
  if (disk && (IsDirectoryFacts(facts) || (writing && IsReadOnlyFile(facts)))) {
    CloseHandle(handle);
    return {HostCondition::kAccessRefused,
            static_cast<int>(IsDirectoryFacts(facts) ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED)};
  }
  return {Keep(reinterpret_cast<std::intptr_t>(handle), disk, facts.identity, LengthOf(facts)), 0};
}

HostFailure HostFile::OpenForReading(const std::string& hostPath) {
  Close();
  return OpenChecked(hostPath, false);
}

HostFailure HostFile::OpenForWriting(const std::string& hostPath) {
  Close();
  if (!IsBelowRoot(hostPath)) return OpenChecked(hostPath, true);
  // What DOS sees of the name: a link shows its target, so a link to a
  // directory or to a read-only file is refused as they are.
  HandleFacts shown;
  if (!FactsOfPath(hostPath, &shown) &&
      !FactsOfPath(hostPath, &shown, FILE_FLAG_OPEN_REPARSE_POINT))
    return LastFailure();
  if (IsDirectoryFacts(shown)) return {HostCondition::kAccessRefused, ERROR_DIRECTORY};
  if (IsReadOnlyFile(shown)) return {HostCondition::kAccessRefused, ERROR_ACCESS_DENIED};
  // The name itself, not where it leads; what was opened decides, as the
  // name may have changed since it was looked at.
  HANDLE handle = OpenPath(hostPath, GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return LastFailure();
  HandleFacts facts;
  if (FactsOf(handle, &facts) && IsPlainFile(facts))
    return {Keep(reinterpret_cast<std::intptr_t>(handle), true, facts.identity, LengthOf(facts)),
            0};
  CloseHandle(handle);
  const HostFailure replaced = ReplaceWithNewFile(hostPath, &handle);
  if (replaced.condition != HostCondition::kOk) return replaced;
  FactsOf(handle, &facts);
  return {Keep(reinterpret_cast<std::intptr_t>(handle), true, facts.identity, LengthOf(facts)), 0};
}

HostCondition HostFile::OpenDescriptor(int fd) {
  Close();
  HANDLE copy = INVALID_HANDLE_VALUE;
  const HANDLE stream = GetStdHandle(fd == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  if (!DuplicateHandle(GetCurrentProcess(), stream, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return LastCondition();
  FileIdentity identity;
  IdentityOfHandle(copy, &identity);  // a pipe or the console has none
  return Keep(reinterpret_cast<std::intptr_t>(copy), false, identity, 0);
}

HostFailure HostFile::OpenNew(const std::string& hostPath) {
  Close();
  const HANDLE handle = OpenPath(hostPath, GENERIC_WRITE, CREATE_NEW, 0);
  if (handle == INVALID_HANDLE_VALUE) return LastFailure();
  NoteNewEntry(hostPath);
  HandleFacts facts;
  if (!FactsOf(handle, &facts)) {
    const HostFailure failure = LastFailure();
    CloseHandle(handle);
    return failure;
  }
  Keep(reinterpret_cast<std::intptr_t>(handle), true, facts.identity, 0);
  use_.ownBytes = use_.empty = true;
  return {};
}

// A new file's facts are had at its creation.
const FileIdentity& HostFile::Identity() const { return identity_; }

HostCondition HostFile::Create(const std::string& hostPath) {
  HostFile file;
  const HostFailure made = file.OpenNew(hostPath);
  return made.condition == HostCondition::kOk ? file.Close() : made.condition;
}

HostCondition HostFile::Read(char* buffer, std::size_t size, std::size_t* count) {
  *count = 0;
  if (use_.endSeen) return HostCondition::kOk;
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(HandleOf(handle_), buffer, wanted, &got, nullptr)) {
    // The writer of a pipe has gone: the end of the input.
    if (GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF)
      return LastCondition();
  }
  *count = got;
  NoteRead(wanted, got);
  return HostCondition::kOk;
}

HostCondition HostFile::Write(const char* buffer, std::size_t size) {
  if (size == 0) return HostCondition::kOk;
  DWORD written = 0;
  const DWORD offered = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!WriteFile(HandleOf(handle_), buffer, offered, &written, nullptr)) return LastCondition();
  use_.empty = false;
  // A disk that takes only part of a block is full.
  return written == size ? HostCondition::kOk : HostCondition::kDiskFull;
}

HostCondition HostFile::Truncate() {
  if (!regular_ || use_.empty) return HostCondition::kOk;
  use_.ownBytes = use_.empty = true;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(HandleOf(handle_), &size) && size.QuadPart == 0) return HostCondition::kOk;
  // The position stays where it was, as a cut leaves it.
  LARGE_INTEGER position{};
  const LARGE_INTEGER start{};
  if (!SetFilePointerEx(HandleOf(handle_), start, &position, FILE_CURRENT) ||
      !SetFilePointerEx(HandleOf(handle_), start, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(HandleOf(handle_)) ||
      !SetFilePointerEx(HandleOf(handle_), position, nullptr, FILE_BEGIN)) {
    use_.ownBytes = use_.empty = false;
    return LastCondition();
  }
  return HostCondition::kOk;
}

HostCondition HostFile::SeekToEnd() {
  // A file of only the bytes written through this one is there already.
  if (!regular_ || use_.ownBytes) return HostCondition::kOk;
  if (!SetFilePointerEx(HandleOf(handle_), LARGE_INTEGER{}, nullptr, FILE_END))
    return LastCondition();
  return HostCondition::kOk;
}

HostCondition HostFile::Close() {
  if (handle_ == -1) return HostCondition::kOk;
  const HANDLE handle = HandleOf(std::exchange(handle_, -1));
  regular_ = false;
  identity_ = {};
  identityUnknown_ = false;
  return CloseHandle(handle) ? HostCondition::kOk : LastCondition();
}

HostCondition DeleteHostFile(const std::string& hostDirectory, std::string_view hostName) {
  if (DeleteFileW(WideOf(JoinHostPath(hostDirectory, hostName)).c_str())) return HostCondition::kOk;
  return LastCondition();
}

}  // namespace kal::platform
