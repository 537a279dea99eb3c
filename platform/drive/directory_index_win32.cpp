#include "platform/drive/directory_index_win32.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/drive/directory_index.h"
#include "platform/drive/directory_index_host.h"
#include "platform/drive/drive.h"
#include "platform/drive/drive_host.h"
#include "platform/host/cp437.h"
#include "platform/host/host_win32.h"

// When an index is exact
//
// As on every host, the index asks the host what changed instead of
// trusting change times (see directory_index_posix.cpp). Here that is
// ReadDirectoryChangesW on a handle of the directory: the file system
// reports a create, delete or rename in the call that makes it, so a change
// that has returned waits for us as a finished read. Before each lookup (of
// one directory, or once for a whole path) the finished reads are taken
// without waiting, and a change of names that the program did not make
// itself has the directory's names read again at its next use, under the
// same watch.
//
// - The read of the changes is started before the names are read, and they
//   are read through the watched handle (opened once more, to be read
//   without overlapping): what the listing missed comes as a change.
// - A watch whose read fails (the directory removed, its volume gone) ends,
//   and its index with it; a read that reports more changes than its room
//   holds (an overflow) has the names read again.
// - Which directory a path names is had from a handle of it (the volume and
//   the file id, which NTFS makes new when it reuses a file record) when the
//   path is first used, and kept as long as nothing can have changed it: the
//   path's parent is indexed and has reported no change of its own entries
//   since, and a look at the path (which needs no handle) finds a directory
//   that is no reparse point, whose target could change without a word in
//   the parent. Any doubt stamps the path afresh, with a new watch and a new
//   read, as an index of the same id may be of a directory removed since.
//   The drive root is held open so that it cannot be moved: it is the
//   directory it is.
// - The program's own creates and replacements keep the index: the new name
//   is added where that changes no other (AddOwnEntry), and the changes they
//   cause are expected and passed over. Where they have not come by the next
//   use, that use waits for them (a host that reports in the call itself
//   never makes it wait); when they do not come at all, the change went
//   elsewhere or the host does not report this directory, which is then read
//   afresh at each use. The program's own hidden scratch name is never in
//   the table: a hidden entry is named after every visible one, so it
//   changes no visible name, and it is gone when the replacement returns.
//   Its own deletes come as changes like any other.
// - A reparse point that leads nowhere names no file; it can start or stop
//   doing so without a change in its directory, so each use looks at the
//   links again. Attributes are looked up at each use.
// - Only local volumes are indexed: a network share's changes reach us late.
// - The lookup right after an input's open goes on with the reads taken for
//   the input's (directory_index.cpp says when), and with the paths found
//   true in that round of lookups.
// - Under Wine the changes pass through the Wine server, which reads them
//   from the Linux kernel when it comes to it: a finished read reaches this
//   thread at its next call into the server (a zero wait is one), and a
//   change made by another process a moment before a lookup may be seen only
//   at the next one. Waiting for the program's own changes orders every
//   change made before them. Wine also keeps a removed directory that a
//   watch holds until the watch lets go, and ends no watch when Linux
//   removes its directory; the parent's watch tells of both.

namespace kal::platform {
namespace {

/// What changes the names of a directory's entries.
constexpr DWORD kWatchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

/// The room for the changes of one directory between two lookups (a network
/// share takes no more than 64 KB).
constexpr DWORD kChangeRoom = 64 * 1024;

/// How long a use waits for the word of the program's own changes before it
/// reads the names again.
constexpr DWORD kOwnChangesWait = 2000;

/// How many times a lookup takes the reads that finish while it takes them.
constexpr int kMostReadRounds = 16;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// The stamp of the open directory `handle`; false when it is no directory
/// or the host cannot tell. Its file id tells it from a directory made
/// again: NTFS counts each reuse of a file record in the id, and where the
/// id is the same (Wine gives the inode number, which Linux reuses at once)
/// the path to it has changed in its parent, which the parent's watch tells.
bool StampOf(HANDLE handle, FileIdentity* stamp) {
  FILE_BASIC_INFO basic{};
  return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
         (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && IdentityOfHandle(handle, stamp);
}

/// The kind of entry a path names, had without opening it: a directory or
/// not, a reparse point or not; 0 when it names none.
DWORD KindAt(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideOf(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

/// Whether the reparse point `path` (a symbolic link or junction) leads to
/// an existing file or directory.
bool LeadsSomewhere(const std::string& path) {
  const HANDLE target = CreateFileW(WideOf(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return false;
  CloseHandle(target);
  return true;
}

uint64_t Reads = 0;

/// Reads the entries of the directory open as `listing`, which `directory` names.
std::optional<DirectoryContents> ReadContents(HANDLE listing, const std::string& directory,
                                              HostCondition* failure) {
  std::vector<LONGLONG> buffer(kChangeRoom / sizeof(LONGLONG));
  DirectoryContents contents;
  ++Reads;
  for (bool first = true;; first = false) {
    if (!GetFileInformationByHandleEx(listing,
                                      first ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo,
                                      buffer.data(), kChangeRoom)) {
      const DWORD error = GetLastError();
      // A volume's root has no "." and "..": empty, it has no entry at all.
      if (error == ERROR_NO_MORE_FILES || (first && error == ERROR_FILE_NOT_FOUND)) break;
      *failure = ConditionOfWindowsError(error, false);
      return std::nullopt;
    }
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
      const std::wstring_view wide(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (wide != L"." && wide != L"..") {
        std::string name = Utf8Of(wide);
        const bool link = (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // A link whose target is missing names no file, as on every host.
        const bool dangling = link && !LeadsSomewhere(JoinHostPath(directory, name));
        if (!dangling && !contents.hostNames.Add(name)) {
          *failure = ConditionOfWindowsError(ERROR_NOT_ENOUGH_MEMORY, false);
          return std::nullopt;  // more names than one table holds
        }
        if (link) contents.links.push_back({std::move(name), dangling});
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return contents;
}

/// Opens the directory `path`; `flags` beside the backup semantics a directory needs.
HANDLE OpenDirectory(const std::string& path, DWORD flags) {
  return CreateFileW(WideOf(path).c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

/// A change the program made itself, whose word is still to come.
struct OwnChange {
  std::string hostName;
  DWORD action = 0;
  bool needed = true;  ///< a host may also leave it out
};

/// One indexed directory.
struct IndexedDirectory {
  IndexedDirectory() = default;
  IndexedDirectory(const IndexedDirectory&) = delete;
  IndexedDirectory& operator=(const IndexedDirectory&) = delete;
  // The host writes into `changes` until the read is over.
  ~IndexedDirectory() {
    if (reading && CancelIoEx(watch, &pending)) {
      DWORD ignored = 0;
      GetOverlappedResult(watch, &pending, &ignored, TRUE);
    }
    CloseHandle(watch);
    if (pending.hEvent != nullptr) CloseHandle(pending.hEvent);
  }

  uint64_t serial = 0;  ///< never given to another
  FileIdentity stamp;
  HANDLE watch = INVALID_HANDLE_VALUE;
  OVERLAPPED pending{};
  bool reading = false;  ///< a read of changes is under way
  std::vector<DWORD> changes = std::vector<DWORD>(kChangeRoom / sizeof(DWORD));
  /// nullptr: to be read again. Shared with a caller still going through it;
  /// changed in place only when not.
  std::shared_ptr<DosNameTable> names;
  std::vector<LinkState> links;
  std::vector<OwnChange> expected;
  uint64_t changesSeen = 0;  ///< of any entry, for the paths through it
  uint64_t lastUse = 0;
};

/// What a path named when it was last stamped, and what keeps that true.
struct PathRecord {
  uint64_t serial = 0;        ///< of the index of the directory it named
  DWORD kind = 0;             ///< KindAt the path
  uint64_t parentSerial = 0;  ///< 0: its parent was not indexed then
  uint64_t parentChanges = 0;
  uint64_t checkedIn = 0;  ///< the round of lookups in which it was last found true
};

/// The index of the process.
struct Index {
  bool on = true;
  bool running = false;  ///< a directory of many entries has started it
  std::vector<std::unique_ptr<IndexedDirectory>> directories;
  std::unordered_map<std::string, PathRecord> paths;
  uint64_t serials = 0;
  uint64_t uses = 0;
  uint64_t round = 1;                ///< of lookups, one per taking of the reads
  std::vector<FileIdentity> silent;  ///< directories whose changes were not reported
};

Index TheIndex;

IndexedDirectory* BySerial(uint64_t serial) {
  for (const std::unique_ptr<IndexedDirectory>& indexed : TheIndex.directories) {
    if (indexed->serial == serial) return indexed.get();
  }
  return nullptr;
}

/// Drops the index of one directory, with its watch and every path to it.
void Drop(const IndexedDirectory* directory) {
  const uint64_t serial = directory->serial;
  std::erase_if(TheIndex.paths, [&](const auto& path) { return path.second.serial == serial; });
  std::erase_if(TheIndex.directories, [&](const std::unique_ptr<IndexedDirectory>& indexed) {
    return indexed.get() == directory;
  });
}

void DropAll() {
  TheIndex.paths.clear();
  TheIndex.directories.clear();
}

/// The names of `directory` are to be read again.
void Unread(IndexedDirectory& directory) {
  directory.names.reset();
  directory.links.clear();
  directory.expected.clear();
}

/// Starts the read of the next changes; false when the watch has ended.
bool StartRead(IndexedDirectory& directory) {
  // The host clears the event as the read starts.
  directory.reading =
      ReadDirectoryChangesW(directory.watch, directory.changes.data(), kChangeRoom, FALSE,
                            kWatchedChanges, nullptr, &directory.pending, nullptr) != 0;
  return directory.reading;
}

/// What one reported change means for the index of its directory. The
/// program's own changes make new entries or replace a file, so no path
/// that was used names another directory after them.
void TakeChange(IndexedDirectory& directory, DWORD action, const std::string& hostName) {
  const auto own = std::find_if(
      directory.expected.begin(), directory.expected.end(),
      [&](const OwnChange& c) { return c.action == action && c.hostName == hostName; });
  if (own != directory.expected.end()) {
    directory.expected.erase(own);
    return;
  }
  ++directory.changesSeen;
  Unread(directory);
}

/// Takes the finished read of `directory` and starts the next; false when
/// the watch has ended.
bool TakeRead(IndexedDirectory& directory) {
  directory.reading = false;
  DWORD bytes = 0;
  if (!GetOverlappedResult(directory.watch, &directory.pending, &bytes, FALSE)) {
    if (GetLastError() != ERROR_NOTIFY_ENUM_DIR) return false;
    bytes = 0;
  }
  if (bytes == 0) {
    // More changes than the room held: what they were is lost.
    ++directory.changesSeen;
    Unread(directory);
  }
  const char* at = reinterpret_cast<const char*>(directory.changes.data());
  while (bytes > 0) {
    const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
    TakeChange(directory, change->Action,
               Utf8Of({change->FileName, change->FileNameLength / sizeof(wchar_t)}));
    if (change->NextEntryOffset == 0) break;
    at += change->NextEntryOffset;
  }
  return StartRead(directory);
}

/// Takes every finished read, without waiting. A read started again ends
/// at once with what the host kept for it meanwhile; while another process
/// keeps changing a directory, its names are read again instead, which is
/// exact whatever comes after.
void TakeFinishedReads() {
  if (TheIndex.directories.empty()) return;
  // A call into the host that does not wait, so that under Wine the server
  // hands this thread the reads that have finished.
  WaitForSingleObject(TheIndex.directories.front()->pending.hEvent, 0);
  std::vector<const IndexedDirectory*> ended;
  for (const std::unique_ptr<IndexedDirectory>& indexed : TheIndex.directories) {
    for (int round = 0; indexed->reading && HasOverlappedIoCompleted(&indexed->pending); ++round) {
      if (round == kMostReadRounds) {
        Unread(*indexed);
        break;
      }
      if (!TakeRead(*indexed)) ended.push_back(indexed.get());
    }
  }
  for (const IndexedDirectory* directory : ended) Drop(directory);
}

/// Waits for the word of the program's own changes in `directory`; false
/// when its watch has ended, or the word did not come: the change went
/// elsewhere, or the host does not report this directory's changes, which
/// is then read afresh at each use from here on.
bool AwaitOwnChanges(IndexedDirectory& directory) {
  const ULONGLONG start = GetTickCount64();
  const auto awaited = [&] {
    return std::any_of(directory.expected.begin(), directory.expected.end(),
                       [](const OwnChange& c) { return c.needed; });
  };
  while (awaited()) {
    const ULONGLONG waited = GetTickCount64() - start;
    if (waited >= kOwnChangesWait) {
      TheIndex.silent.push_back(directory.stamp);
      return false;
    }
    if (!HasOverlappedIoCompleted(&directory.pending) &&
        WaitForSingleObject(directory.pending.hEvent,
                            static_cast<DWORD>(kOwnChangesWait - waited)) != WAIT_OBJECT_0)
      continue;
    if (!TakeRead(directory)) return false;
  }
  // The host may leave these out; they are of no use once the needed ones came.
  directory.expected.clear();
  return true;
}

/// The index of the directory `path` names, as long as nothing can have
/// changed which directory that is since it was stamped; nullptr otherwise.
IndexedDirectory* StillNamed(const std::string& path) {
  const auto found = TheIndex.paths.find(path);
  if (found == TheIndex.paths.end()) return nullptr;
  PathRecord& record = found->second;
  IndexedDirectory* indexed = BySerial(record.serial);
  if (indexed == nullptr || record.checkedIn == TheIndex.round) return indexed;
  if (path != DriveRoot()) {
    const std::string parentPath = HostDirectoryOf(path);
    const IndexedDirectory* parent = parentPath == path ? nullptr : StillNamed(parentPath);
    if (parent == nullptr || parent->serial != record.parentSerial ||
        parent->changesSeen != record.parentChanges || KindAt(path) != record.kind)
      return nullptr;
  }
  record.checkedIn = TheIndex.round;
  return indexed;
}

/// Makes room for one more directory, the least recently used giving way.
void MakeRoom() {
  if (const IndexedDirectory* old = GivingWay(TheIndex.directories)) Drop(old);
}

/// Whether the file system of the open `handle` is another machine's.
bool IsRemote(HANDLE handle) {
  FILE_REMOTE_PROTOCOL_INFO protocol{};
  protocol.StructureVersion = 1;
  protocol.StructureSize = sizeof protocol;
  return GetFileInformationByHandleEx(handle, FileRemoteProtocolInfo, &protocol, sizeof protocol) !=
         0;
}

/// The index of the directory that `path` names now, stamped afresh, with
/// a new watch where it has none; nullptr, with the reason in *failure, when
/// it cannot be had, and *unwatched when only the watch could not.
IndexedDirectory* Stamp(const std::string& path, bool onPath, HostCondition* failure,
                        bool* unwatched) {
  // Had before the handle, so that whatever changes after them tells at the next use.
  PathRecord record;
  const bool root = path == DriveRoot();
  record.kind = root ? FILE_ATTRIBUTE_DIRECTORY : KindAt(path);
  if (const IndexedDirectory* parent = root ? nullptr : StillNamed(HostDirectoryOf(path))) {
    record.parentSerial = parent->serial;
    record.parentChanges = parent->changesSeen;
  }
  const HANDLE watch = OpenDirectory(path, FILE_FLAG_OVERLAPPED);
  FileIdentity stamp;
  if (watch == INVALID_HANDLE_VALUE || !StampOf(watch, &stamp)) {
    const DWORD error = watch == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_DIRECTORY;
    if (watch != INVALID_HANDLE_VALUE) CloseHandle(watch);
    *failure = onPath ? HostCondition::kMissingPath : ConditionOfWindowsError(error, false);
    return nullptr;
  }
  // An index of the same id may be of a directory removed since (whose
  // watch has not ended yet): the new watch and a new read are sure.
  for (const std::unique_ptr<IndexedDirectory>& known : TheIndex.directories) {
    if (known->stamp == stamp) {
      Drop(known.get());
      break;
    }
  }
  if (IsRemote(watch) ||
      std::find(TheIndex.silent.begin(), TheIndex.silent.end(), stamp) != TheIndex.silent.end()) {
    CloseHandle(watch);
    *unwatched = true;
    return nullptr;
  }
  MakeRoom();
  auto made = std::make_unique<IndexedDirectory>();
  made->serial = ++TheIndex.serials;
  made->stamp = stamp;
  made->watch = watch;
  made->pending.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (made->pending.hEvent == nullptr || !StartRead(*made)) {
    *unwatched = true;
    return nullptr;
  }
  IndexedDirectory* indexed = made.get();
  TheIndex.directories.push_back(std::move(made));
  // A path through a reparse point is stamped at each use.
  if (record.kind == FILE_ATTRIBUTE_DIRECTORY) {
    record.serial = indexed->serial;
    record.checkedIn = TheIndex.round;
    TheIndex.paths[path] = record;
  }
  return indexed;
}

/// Reads the names of `indexed`, which `path` names, through its watched handle.
bool ReadUnderWatch(IndexedDirectory& indexed, const std::string& path, HostCondition* failure) {
  const HANDLE listing =
      ReOpenFile(indexed.watch, FILE_LIST_DIRECTORY, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
  if (listing == INVALID_HANDLE_VALUE) {
    *failure = ConditionOfWindowsError(GetLastError(), false);
    return false;
  }
  std::optional<DirectoryContents> contents = ReadContents(listing, path, failure);
  CloseHandle(listing);
  if (!contents) return false;
  indexed.names = std::make_shared<DosNameTable>(NameEntries(std::move(contents->hostNames)));
  indexed.links = std::move(contents->links);
  return true;
}

/// The names of `directory` from its index, stamped and read where needed;
/// nullptr where it has no index (*unwatched) or cannot be read (*failure).
std::shared_ptr<const DosNameTable> IndexedNames(const std::string& directory, bool onPath,
                                                 HostCondition* failure, bool* unwatched) {
  IndexedDirectory* indexed = StillNamed(directory);
  if (indexed != nullptr && !AwaitOwnChanges(*indexed)) {
    Drop(indexed);
    indexed = nullptr;
  }
  if (indexed == nullptr) {
    indexed = Stamp(directory, onPath, failure, unwatched);
    if (indexed == nullptr) return nullptr;
    if (!AwaitOwnChanges(*indexed)) {
      Drop(indexed);
      *unwatched = true;  // read afresh this once
      return nullptr;
    }
  }
  const auto leadsNowhere = [](const std::string& path) { return !LeadsSomewhere(path); };
  if (indexed->names != nullptr && LinksChanged(directory, indexed->links, leadsNowhere))
    Unread(*indexed);
  if (indexed->names == nullptr && !ReadUnderWatch(*indexed, directory, failure)) {
    Drop(indexed);
    return nullptr;
  }
  indexed->lastUse = ++TheIndex.uses;
  return indexed->names;
}

/// The index of the directory that `directory` named at its last lookup.
IndexedDirectory* LastLookedUp(const std::string& directory) {
  if (!TheIndex.running) return nullptr;
  const auto found = TheIndex.paths.find(directory);
  return found == TheIndex.paths.end() ? nullptr : BySerial(found->second.serial);
}

/// Adds the program's own new entry `hostName` to `indexed`, expecting the
/// word of `changes`; false when the names must be read again instead.
bool AddOwn(IndexedDirectory& indexed, const std::string& hostName,
            std::initializer_list<OwnChange> changes) {
  if (indexed.names == nullptr) return false;
  // A name replaced keeps its entry.
  const std::optional<std::string> dosName = Utf8ToCp437(hostName);
  const std::size_t place =
      dosName ? indexed.names->Find(UpperCaseLetters(*dosName)) : indexed.names->size();
  const bool there = place != indexed.names->size() && indexed.names->HostName(place) == hostName;
  if (!there && !AddOwnEntry(indexed.names, hostName)) return false;
  indexed.expected.insert(indexed.expected.end(), changes);
  return true;
}

}  // namespace

std::optional<DosNameTable> ReadDosNames(const std::string& directory, HostCondition* failure) {
  const HANDLE listing = OpenDirectory(directory, 0);
  FILE_BASIC_INFO basic{};
  if (listing == INVALID_HANDLE_VALUE ||
      !GetFileInformationByHandleEx(listing, FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const DWORD error = listing == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_DIRECTORY;
    if (listing != INVALID_HANDLE_VALUE) CloseHandle(listing);
    *failure = ConditionOfWindowsError(error, false);
    return std::nullopt;
  }
  std::optional<DirectoryContents> contents = ReadContents(listing, directory, failure);
  CloseHandle(listing);
  if (!contents) return std::nullopt;
  return NameEntries(std::move(contents->hostNames));
}

std::shared_ptr<const DosNameTable> CurrentDosNames(const std::string& directory,
                                                    HostCondition* failure,
                                                    DirectoryLookup lookup) {
  const bool onPath = lookup == DirectoryLookup::kOnPath;
  if (!onPath) NoteOtherDriveStep();
  if (!TheIndex.on) return ReadAfresh(directory, lookup, failure);
  if (onPath) {
    NoteLookedUp(directory);
  } else {
    TakeDirectoryChanges();
  }
  bool unwatched = false;
  if (TheIndex.running) {
    std::shared_ptr<const DosNameTable> names =
        IndexedNames(directory, onPath, failure, &unwatched);
    if (names != nullptr || !unwatched) return names;
    return ReadAfresh(directory, lookup, failure);
  }
  // Until a directory of many entries starts the index, each use reads; that
  // one is read once more under its watch.
  std::shared_ptr<const DosNameTable> names = ReadAfresh(directory, lookup, failure);
  if (names == nullptr || names->size() < kFewestIndexedEntries) return names;
  TheIndex.running = true;
  HostCondition indexFailure = HostCondition::kOk;
  std::shared_ptr<const DosNameTable> indexed =
      IndexedNames(directory, onPath, &indexFailure, &unwatched);
  return indexed != nullptr ? indexed : names;
}

void StartLookup(bool afresh) {
  if (!afresh) return;
  ++TheIndex.round;
  if (TheIndex.running) TakeFinishedReads();
}

void NoteCreated(const std::string& directory, const std::string& hostName) {
  NoteOtherDriveStep();
  IndexedDirectory* indexed = LastLookedUp(directory);
  if (indexed != nullptr && !AddOwn(*indexed, hostName, {{hostName, FILE_ACTION_ADDED}}))
    Unread(*indexed);
}

void NoteMovedOver(const std::string& directory, const std::string& fromName,
                   const std::string& toName) {
  NoteOtherDriveStep();
  IndexedDirectory* indexed = LastLookedUp(directory);
  if (indexed != nullptr &&
      !AddOwn(*indexed, toName,
              {{fromName, FILE_ACTION_ADDED},
               {toName, FILE_ACTION_REMOVED, false},  // where the name was there
               {fromName, FILE_ACTION_RENAMED_OLD_NAME},
               {toName, FILE_ACTION_RENAMED_NEW_NAME}}))
    Unread(*indexed);
}

void NoteNewDriveRoot() {
  TheIndex.paths.clear();
  NoteOtherDriveStep();
}

void UseDirectoryIndex(bool on) {
  NoteOtherDriveStep();
  DropAll();
  TheIndex.running = false;
  TheIndex.on = on;
}

uint64_t DirectoryReads() { return Reads; }

std::size_t IndexedDirectories() { return TheIndex.running ? TheIndex.directories.size() : 0; }

}  // namespace kal::platform
