#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/drive/directory_index.h"
#include "platform/drive/directory_index_win32.h"
#include "platform/drive/drive.h"
#include "platform/drive/drive_host.h"
#include "platform/drive/drive_root.h"
#include "platform/host/host_console.h"
#include "platform/host/host_text.h"
#include "platform/host/host_win32.h"

namespace kal::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// The host directory of drive C: as a full `\\?\` path (the working
/// directory until the drive is started).
std::string Root = ".";
/// Root as a child's working directory (ChildDriveRoot).
std::string ChildRoot = ".";
/// Root, held open without delete sharing, so that its path cannot be moved
/// or removed while the program runs.
HANDLE RootHandle = INVALID_HANDLE_VALUE;

/// What an open handle is, from the file system's own record of it. Not
/// GetFileInformationByHandle, which also asks for the volume's serial
/// number: Wine answers that through its mount manager, a round trip to
/// another process at each ask, the most a file cost there.
struct HandleFacts {
  DWORD attributes = 0;
  uint64_t length = 0;
  LARGE_INTEGER lastWrite{};
};

bool FactsOf(HANDLE handle, HandleFacts* facts) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
    return false;
  facts->attributes = basic.FileAttributes;
  facts->length = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  facts->lastWrite = basic.LastWriteTime;
  return true;
}

/// Opens `path` (made full) for `access`; a link is followed unless `flags`
/// say otherwise.
HANDLE OpenPath(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  return CreateFileW(WideOf(FullHostPath(path)).c_str(), access, kShareAll, nullptr, disposition,
                     flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

/// The facts of the file `path` leads to, and its identity where `identity`
/// asks for it; false when it cannot be opened or they cannot be had.
bool FactsOfPath(const std::string& path, HandleFacts* facts, FileIdentity* identity = nullptr,
                 DWORD flags = 0) {
  const HANDLE handle = OpenPath(path, 0, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known =
      FactsOf(handle, facts) && (identity == nullptr || IdentityOfHandle(handle, identity));
  CloseHandle(handle);
  return known;
}

bool IsDirectoryFacts(const HandleFacts& facts) {
  return (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsReadOnlyFile(const HandleFacts& facts) {
  return !IsDirectoryFacts(facts) && (facts.attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

/// Seconds since 1970 of a Windows file time.
std::time_t UnixTimeOf(const LARGE_INTEGER& time) {
  const auto ticks = static_cast<uint64_t>(time.QuadPart);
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

/// The short path of the full path `path`, which the file system may give
/// a long one; `path` itself when it gives none.
std::string ShortPathOf(const std::string& path) {
  const std::wstring wide = WideOf(path);
  const DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (length == 0) return path;
  std::wstring shortened(length, L'\0');
  shortened.resize(GetShortPathNameW(wide.c_str(), shortened.data(), length));
  return shortened.empty() ? path : Utf8Of(shortened);
}

}  // namespace

DosEntry DescribeEntry(const std::string& directory, DosNameTable::value_type named) {
  DosEntry entry;
  entry.dosName = std::move(named.first);
  entry.hostName = std::move(named.second.hostName);
  entry.hidden = named.second.hidden;
  const std::string path = JoinHostPath(directory, entry.hostName);
  HandleFacts facts;
  FileIdentity identity;
  // Without the identity no open is needed but for a reparse point, which
  // shows what it leads to.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!EntryIdentitiesWanted() &&
      GetFileAttributesExW(WideOf(FullHostPath(path)).c_str(), GetFileExInfoStandard, &data) &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    facts.attributes = data.dwFileAttributes;
    facts.length = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    facts.lastWrite.LowPart = data.ftLastWriteTime.dwLowDateTime;
    facts.lastWrite.HighPart = static_cast<LONG>(data.ftLastWriteTime.dwHighDateTime);
  } else if (!FactsOfPath(path, &facts, EntryIdentitiesWanted() ? &identity : nullptr)) {
    return entry;
  }
  entry.directory = IsDirectoryFacts(facts);
  entry.readOnly = IsReadOnlyFile(facts);
  entry.hidden = entry.hidden || (facts.attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  entry.size = entry.directory ? 0 : facts.length;
  entry.modified = UnixTimeOf(facts.lastWrite);
  entry.identity = identity;
  return entry;
}

bool IsHostDirectory(const std::string& path) {
  HandleFacts facts;
  return FactsOfPath(path, &facts) && IsDirectoryFacts(facts);
}

bool IsHiddenOnHost(const std::string& directory, const DosNameTable::value_type& named) {
  if (named.second.hidden) return true;
  const DWORD attributes = GetFileAttributesW(
      WideOf(FullHostPath(JoinHostPath(directory, named.second.hostName))).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

namespace {

// The first start on the real C:\ finds no folder for the files to convert:
// it is made, and one line on standard error says so. A folder named by
// KALMIRON_DRIVE_C is never changed.
bool MakeMissingWorkFolder(std::string* problem) {
  const HostLocation work = ResolveDosPath({"TMP"});
  if (work.condition != HostCondition::kOk || work.exists() || !work.creatable) return true;
  if (MakeDosDirectory(work) != HostCondition::kOk) {
    *problem = HostText("cannot make the folder %s: %s",
                        {ShownName(work.hostPath), InLocaleCharset(WindowsReason(GetLastError()))});
    return false;
  }
  WriteAllBytes(StandardStream::kError, "kalmiron: " +
                                            HostText("made the folder %s for the files to convert",
                                                     {ShownName(work.hostPath)}) +
                                            "\n");
  return true;
}

}  // namespace

bool StartDrive(std::string* problem) {
  problem->clear();
  const DriveRootChoice root = ChooseDriveRoot();
  const std::string path = FullHostPath(root.path);
  const std::string shown =
      root.named ? "KALMIRON_DRIVE_C=" + ShownName(root.path) : ShownName(root.path);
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
    *problem = "cannot open drive C: " + ShownName(Root) + ": " +
               InLocaleCharset(WindowsReason(GetLastError()));
    return false;
  }
  if (!root.named && !MakeMissingWorkFolder(problem)) return false;
  SetEnvironmentVariableW(L"KALMIRON_DRIVE_C", WideOf(Root).c_str());
  return true;
}

void SetDriveRoot(std::string hostDirectory) {
  hostDirectory = FullHostPath(hostDirectory);
  // "\\?\C:\" keeps its separator: "\\?\C:" is no directory.
  while (hostDirectory.size() > 7 && hostDirectory.back() == '\\' &&
         hostDirectory[hostDirectory.size() - 2] != ':')
    hostDirectory.pop_back();
  Root = std::move(hostDirectory);
  // Windows starts no process in a working directory of MAX_PATH characters
  // or more, so a child is given a long root by its short path, where the
  // file system has one.
  ChildRoot = Root.size() - 4 < MAX_PATH ? Root : ShortPathOf(Root);
  const HANDLE old = std::exchange(
      RootHandle, CreateFileW(WideOf(Root).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
  NoteNewDriveRoot();
}

const std::string& DriveRoot() { return Root; }

const std::string& ChildDriveRoot() { return ChildRoot; }

HostCondition MakeDosDirectory(const HostLocation& location) {
  NoteOtherDriveStep();
  if (location.condition != HostCondition::kOk) return location.condition;
  if (location.exists() || !location.creatable) return HostCondition::kAccessRefused;
  if (!CreateDirectoryW(WideOf(FullHostPath(location.hostPath)).c_str(), nullptr))
    return LastCondition();
  NoteNewEntry(location.hostPath);
  return HostCondition::kOk;
}

uint64_t FreeBytes(const std::string& hostDirectory) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(WideOf(FullHostPath(JoinHostPath(hostDirectory, ""))).c_str(),
                           &available, nullptr, nullptr))
    return 0;
  return available.QuadPart;
}

namespace {

/// The handle a HostFile holds.
HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

/// Whether the full path `path` lies below the drive root.
bool IsBelowRoot(const std::string& path) {
  return path.size() > Root.size() && path.compare(0, Root.size(), Root) == 0 &&
         (path[Root.size()] == '\\' || Root.back() == '\\');
}

/// Whether the last component of the full path `path` is the name under
/// which its directory lists an entry. The file system also takes another
/// entry's short name (NTFS's 8.3 names, Wine's mangled ones) for it; the
/// program's own DOS names resolve only the names listed, so an open by a
/// name that is not one has reached some other file.
bool IsListedName(const std::string& path) {
  const std::wstring wide = WideOf(path);
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return wide.compare(wide.find_last_of(L'\\') + 1, std::wstring::npos, found.cFileName) == 0;
}

/// Whether the open file `handle`, opened by the full path `path`, was
/// reached by a name its directory lists. The file system's normalized name
/// of the open file has the long name of each component, so where its last
/// one is that of `path` the name is listed; where it is not (a link gives
/// its target's name), the directory is asked.
bool IsOpenByListedName(HANDLE handle, const std::string& path) {
  std::wstring normalized(512, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, normalized.data(), static_cast<DWORD>(normalized.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_NONE);
    if (length == 0) return IsListedName(path);
    if (length < normalized.size()) {
      normalized.resize(length);
      break;
    }
    normalized.resize(length);
  }
  const std::wstring wide = WideOf(path);
  const std::wstring_view opened = std::wstring_view(wide).substr(wide.find_last_of(L'\\') + 1);
  const std::wstring_view named =
      std::wstring_view(normalized).substr(normalized.find_last_of(L'\\') + 1);
  return opened == named || IsListedName(path);
}

/// The failure of an open whose name reached no listed entry.
constexpr HostFailure kNoListedEntry{HostCondition::kMissingFile, ERROR_FILE_NOT_FOUND};

/// Sets or clears the deletion of the open file `handle` at its close.
bool DeleteAtClose(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

/// Gives the open file `handle` the name `path` (full), in place of what
/// has it: the entry itself, a link or a file with another name alike, never
/// anything it leads to. By the handle, so that it is this file that moves,
/// whatever has come under its hidden name meanwhile.
bool MoveOverName(HANDLE handle, const std::string& path) {
  const std::wstring name = WideOf(path);
  std::vector<unsigned char> block(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                    static_cast<DWORD>(block.size())) != 0;
}

// Makes a new empty regular file under a hidden name of its own in the
// directory of `path` and moves it over the name `path`. With `kept` it stays
// there, open for writing in *handle; without, it is deleted through its
// handle, and the name is gone. Either way whatever had the name loses only
// the name: the bytes of a link's target or of a file with another name are
// never written or deleted.
HostFailure ReplaceWithNewFile(const std::string& path, bool kept, HANDLE* handle) {
  const std::string directory = HostDirectoryOf(path);
  std::string scratch;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; created == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    scratch = JoinHostPath(directory, ReplacementName(GetCurrentProcessId(), attempt));
    created = CreateFileW(WideOf(scratch).c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE) return LastFailure();
  // Until it has the name it goes with its handle, so nothing is left
  // behind, also by a program that ends on the way.
  if (!DeleteAtClose(created, true)) {
    const HostFailure failure = LastFailure();
    CloseHandle(created);
    DeleteFileW(WideOf(scratch).c_str());  // the program's own plain file
    return failure;
  }
  HostFailure failure;
  // The name must still be the listed one: else it would be some other
  // file's short name, and that file would go.
  if (!IsListedName(path)) {
    failure = kNoListedEntry;
  } else if (!DeleteAtClose(created, false) || !MoveOverName(created, path) ||
             (!kept && !DeleteAtClose(created, true))) {
    failure = LastFailure();
  }
  if (failure.condition != HostCondition::kOk) {
    DeleteAtClose(created, true);  // under the hidden name, or the new one
    CloseHandle(created);
    return failure;
  }
  if (!kept) return CloseHandle(created) ? HostFailure{} : LastFailure();
  NoteMovedOver(directory, PlaceOf(scratch).second, PlaceOf(path).second);
  *handle = created;
  return {};
}

}  // namespace

HostFailure HostFile::OpenChecked(const std::string& hostPath, bool writing) {
  const std::string path = FullHostPath(hostPath);
  const HANDLE handle = OpenPath(path, writing ? GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING, 0);
  if (handle == INVALID_HANDLE_VALUE) return LastFailure();
  // A name of the drive that is no listed entry's reached another file.
  if (IsBelowRoot(path) && !IsOpenByListedName(handle, path)) {
    CloseHandle(handle);
    return kNoListedEntry;
  }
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
  Keep(reinterpret_cast<std::intptr_t>(handle), disk,
       disk ? std::nullopt : std::optional<FileIdentity>(FileIdentity{}), facts.length);
  return {};
}

HostFailure HostFile::OpenForWriting(const std::string& hostPath) {
  Close();
  NoteOtherDriveStep();
  const std::string path = FullHostPath(hostPath);
  // A device (NUL is "\\.\NUL", a named pipe "\\.\pipe\...") has no name
  // to give a new file.
  if (path.compare(0, 4, "\\\\.\\") == 0) return OpenChecked(path, true);
  // What DOS sees of the name: a link shows its target, so a link to a
  // directory or to a read-only file is refused as they are.
  HandleFacts shown;
  if (!FactsOfPath(path, &shown) &&
      !FactsOfPath(path, &shown, nullptr, FILE_FLAG_OPEN_REPARSE_POINT))
    return LastFailure();
  if (IsDirectoryFacts(shown)) return {HostCondition::kAccessRefused, ERROR_DIRECTORY};
  if (IsReadOnlyFile(shown)) return {HostCondition::kAccessRefused, ERROR_ACCESS_DENIED};
  // Never written in place: Wine shows every symbolic link as the file it
  // leads to, and to the file system a hard link or a file under a second
  // name is that file; only a new file of the program's own is sure to hold
  // no other name's bytes.
  HANDLE handle = INVALID_HANDLE_VALUE;
  const HostFailure replaced = ReplaceWithNewFile(path, true, &handle);
  if (replaced.condition != HostCondition::kOk) return replaced;
  Keep(reinterpret_cast<std::intptr_t>(handle), true, std::nullopt, 0);
  use_.ownBytes = use_.empty = true;
  return {};
}

HostCondition HostFile::OpenStream(StandardStream stream) {
  Close();
  NoteOtherDriveStep();
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(StandardHandleOf(stream)),
                       GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return LastCondition();
  FileIdentity identity;
  IdentityOfHandle(copy, &identity);  // a pipe or the console has none
  return Keep(reinterpret_cast<std::intptr_t>(copy), false, identity, 0);
}

HostFailure HostFile::OpenNew(const std::string& hostPath) {
  Close();
  NoteOtherDriveStep();
  const HANDLE handle = OpenPath(hostPath, GENERIC_WRITE, CREATE_NEW, 0);
  if (handle == INVALID_HANDLE_VALUE) return LastFailure();
  NoteNewEntry(hostPath);
  Keep(reinterpret_cast<std::intptr_t>(handle), true, std::nullopt, 0);
  use_.ownBytes = use_.empty = true;
  return {};
}

// Looked up through the handle, which is the file whatever has become of
// its name, when first asked for: the volume's serial number costs a round
// trip to Wine's mount manager, and most files are never compared.
const FileIdentity& HostFile::Identity() const {
  if (identityUnknown_ && IdentityOfHandle(HandleOf(handle_), &identity_)) identityUnknown_ = false;
  return identity_;
}

HostCondition HostFile::Read(char* buffer, std::size_t size, std::size_t* count) {
  *count = 0;
  NoteOtherDriveStep();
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

HostFailure HostFile::Write(const char* buffer, std::size_t size) {
  NoteOtherDriveStep();
  if (size == 0) return {};
  DWORD written = 0;
  const DWORD offered = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!WriteFile(HandleOf(handle_), buffer, offered, &written, nullptr)) return LastFailure();
  use_.empty = false;
  // A disk that takes only part of a block is full.
  return {written == size ? HostCondition::kOk : HostCondition::kDiskFull};
}

HostCondition HostFile::Truncate() {
  NoteOtherDriveStep();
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

// The entry is not deleted by its name, which Wine follows to a link's
// target: a new file of the program's own takes the name and is deleted
// through its handle, so only the name goes, whatever it was.
HostCondition DeleteHostFile(const std::string& hostDirectory, std::string_view hostName) {
  NoteOtherDriveStep();
  return ReplaceWithNewFile(FullHostPath(JoinHostPath(hostDirectory, hostName)), false, nullptr)
      .condition;
}

}  // namespace kal::platform
