#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/drive/directory_index.h"
#include "platform/drive/directory_index_host.h"
#include "platform/drive/drive.h"
#include "platform/drive/drive_host.h"
#include "platform/drive/drive_posix.h"
#include "platform/host/host_posix.h"

// When an index is exact
//
// Directory change times cannot tell: they are coarse, and the program
// itself creates a file in C:\TMP\ANSI for every input, so a rule that
// trusted only a change time well in the past would read that directory
// again at every open. The index asks the kernel instead (inotify): a
// create, delete or rename in a watched directory queues its event inside
// the very call that makes the change, so once another process's change has
// returned, its event already waits for us. Before each lookup (of one
// directory, or once for a whole path) the waiting events are taken (without
// blocking), and any event of a directory drops its index, which is read
// afresh at its next use; a change still under way, or one made while a
// path's lookup goes on, is simply ordered after ours.
//
// - The watch is set on the directory opened for reading, before it is read:
//   what the read missed comes as an event. The index belongs to that
//   directory; each use looks up what the path names now, so a directory
//   replaced or moved under the same path gets an index of its own.
// - Device and inode alone do not tell that directory: a btrfs subvolume
//   deleted and made again has the device and inode (256) of the old one,
//   and its old watch hears nothing. So its birth time and its mount must
//   agree as well.
// - When a watch ends (the directory removed, moved or unmounted), its index
//   goes with it.
// - The program's own creates keep the index: a new entry under a DOS name
//   that no entry has changes no other name (AddNewEntry), so it is added,
//   and the one create event it causes is expected and passed over. The
//   entry is made by its path, which may name another directory by then; but
//   the kernel queues the event inside the create, so once the queue is
//   drained an expected event that has not come never will: the entry went
//   elsewhere, and the index is dropped. Its own deletes come as events like
//   any other and drop the index: a deleted entry can free a name that
//   another then takes.
// - The open drive root stays the directory it is, so its stamp is had once.
// - A directory below it is stamped by its path at each lookup, but where
//   its path cannot have come to lead elsewhere since its stamp was last
//   taken by that path. That holds while the directory above stands as
//   indexed (it was looked at in this very lookup, and no create, delete or
//   rename of a name in it has come since: each drops its index, and with
//   it what its entries' stamps are trusted for), the name there is no
//   symbolic link (whose target's path can change elsewhere), and no mount
//   has come or gone in the process's mount namespace since (polled at each
//   taking of the changes, together with the queue: the kernel flags
//   /proc/self/mountinfo inside the mount call). A btrfs subvolume made,
//   deleted, snapshotted or moved is a create, delete or rename in the
//   directory above, so it drops that index too; only a mount or an unmount
//   at the path changes what it leads to without one. Where the mount table
//   cannot be polled, every lookup stamps every directory.
// - A dangling symbolic link names no file, and it can start or stop
//   dangling without any event in its directory (its target is elsewhere):
//   the links are looked at again at each use, and a change drops the index.
// - Attribute events of the entries are passed over (attributes are looked
//   up fresh at each use); one of the directory itself drops the index, as
//   its permissions decide whether it can be read at all.
// - A queue that overflowed drops every index.
// - Only local file systems are indexed: the kernel sees no change that
//   another machine makes on a network file system. Where no watch can be
//   had (no inotify, its limits reached), every use reads afresh.
// - A child forked from the program starts with no index: the queue is
//   shared with the parent, whose events it must not take.
// - A directory of a few entries is read each time, which costs less than
//   an event queue: releasing one that has watches waits for the kernel
//   (until no reader of its marks can remain), at every exit, and a pass
//   over a few files would pay that wait more than once. So the first
//   directory that starts the queue is read twice, once to count and once
//   under its watch, but for one whose size alone tells that it is large.
//
// When the changes taken stand for the next lookup (directory_index.cpp),
// the stamps that the lookup before took stand too: a mount or a subvolume
// put at a path in the gap is just as late as any other change.

namespace kal::platform {
namespace {

/// What changes the names of a directory's entries, or whether it can be
/// read, or ends its watch (IN_IGNORED and IN_UNMOUNT come unasked).
constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR;

/// The events after which a watch is gone or no longer means its path.
constexpr uint32_t kWatchEnds = IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF;

#ifdef STATX_MNT_ID_UNIQUE
constexpr unsigned kMountId = STATX_MNT_ID_UNIQUE;  // never given to another mount
#else
constexpr unsigned kMountId = STATX_MNT_ID;
#endif

/// What tells a directory from one that came after it under the same device
/// and inode number. The parts that a file system does not keep stay 0.
struct DirectoryStamp {
  FileIdentity identity;
  int64_t birthSeconds = 0;
  uint32_t birthNanoseconds = 0;
  uint64_t mount = 0;
  bool directory = false;  ///< a directory, not only a name of one's path
  bool operator==(const DirectoryStamp&) const = default;
};

/// The stamp of `path` relative to the open directory `at` (of `at` itself
/// with AT_EMPTY_PATH in `flags`), and its size in *size where asked; false,
/// with errno, when it cannot be had.
bool StampOf(int at, const char* path, int flags, DirectoryStamp* stamp, uint64_t* size = nullptr) {
  struct statx status {};
  const unsigned asked =
      STATX_TYPE | STATX_INO | STATX_BTIME | kMountId | (size != nullptr ? STATX_SIZE : 0);
  if (statx(at, path, flags, asked, &status) != 0) return false;
  if (size != nullptr) *size = (status.stx_mask & STATX_SIZE) != 0 ? status.stx_size : 0;
  stamp->identity = {static_cast<uint64_t>(makedev(status.stx_dev_major, status.stx_dev_minor)),
                     status.stx_ino};
  stamp->directory = S_ISDIR(status.stx_mode);
  if ((status.stx_mask & STATX_BTIME) != 0) {
    stamp->birthSeconds = status.stx_btime.tv_sec;
    stamp->birthNanoseconds = status.stx_btime.tv_nsec;
  }
  if ((status.stx_mask & kMountId) != 0) stamp->mount = status.stx_mnt_id;
  return true;
}

/// One indexed directory.
struct IndexedDirectory {
  DirectoryStamp stamp;
  int watch = -1;
  /// Shared with a caller still going through it; changed in place only when not.
  std::shared_ptr<DosNameTable> names;
  std::vector<LinkState> links;
  /// The host names of the program's own creates whose events are still to come, in order.
  std::deque<std::string> expectedCreates;
  uint64_t lastUse = 0;
  uint64_t serial = 0;  ///< no other index of the process has had it
  /// The path that led to it when it was last stamped by that path, with the
  /// serial of the index of the directory above then (0: none) and the
  /// mount changes seen by then; empty where it was not.
  std::string stampedPath;
  uint64_t stampedBelow = 0;
  uint64_t stampedMounts = 0;
};

/// A host directory by the path that named it when it was last stamped.
struct StampedPath {
  std::string path;
  FileIdentity identity;
};

/// A directory's stamp as a lookup took it, under the path that named it.
struct PathStamp {
  std::string path;
  DirectoryStamp stamp;
};

/// The index of the process.
struct Index {
  bool on = true;
  bool unavailable = false;   ///< no event queue could be had
  int events = -1;            ///< the inotify queue, once started
  int mounts = -1;            ///< /proc/self/mountinfo, polled with the queue; -1: none
  uint64_t mountChanges = 0;  ///< how many times the poll told of a changed mount table
  uint64_t serials = 0;
  std::vector<std::unique_ptr<IndexedDirectory>> directories;
  uint64_t uses = 0;
  uint64_t reads = 0;
  std::optional<DirectoryStamp> root;  ///< of the open drive root, once had
  StampedPath lastStamped;             ///< the directory a create most likely goes into
  uint64_t lookedUpSerial =
      0;  ///< of the index of DirectoryLookedUpLast(), 0 when it was not indexed
  /// The stamps taken since the changes were taken: the first `stampedNow`
  /// (the others' room is kept for the next).
  std::vector<PathStamp> stamped;
  std::size_t stampedNow = 0;
};

Index TheIndex;

/// Whether following the link `name` of the open directory `directory` fails,
/// so that it names no file.
bool LeadsNowhere(int directory, const char* name) {
  struct stat status {};
  return fstatat(directory, name, &status, 0) != 0;
}

// Reads the open directory `fd`, which it closes. A symbolic link whose
// target does not exist names no file: the drive leaves it out, so no
// listing shows a name that no open can reach, and a new file of that name
// is refused instead of being created through it. With `reopened`, a
// directory of enough entries to be indexed is opened once more before the
// close, into *reopened (-1 where that fails or it has fewer).
std::optional<DirectoryContents> ReadContents(int fd, HostCondition* failure,
                                              int* reopened = nullptr) {
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    *failure = ConditionOfErrno(errno, false);
    close(fd);
    return std::nullopt;
  }
  ++TheIndex.reads;
  DirectoryContents contents;
  std::size_t named = 0;
  errno = 0;
  while (const dirent* found = readdir(stream)) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") {
      errno = 0;
      continue;
    }
    bool link = found->d_type == DT_LNK;
    if (found->d_type == DT_UNKNOWN) {
      struct stat status {};
      link =
          fstatat(fd, found->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
    }
    const bool dangling = link && LeadsNowhere(fd, found->d_name);
    if (link) contents.links.push_back({std::string(name), dangling});
    if (!dangling) {
      if (!contents.hostNames.Add(name)) {
        errno = ENOMEM;  // more names than one table holds
        break;
      }
      ++named;
    }
    errno = 0;
  }
  const int readError = errno;
  if (reopened != nullptr) {
    *reopened = readError == 0 && named >= kFewestIndexedEntries
                    ? openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                    : -1;
  }
  closedir(stream);
  if (readError != 0) {
    *failure = ConditionOfErrno(readError, false);
    return std::nullopt;
  }
  return contents;
}

/// Opens the host directory `directory` for reading.
int OpenDirectory(const std::string& directory, HostCondition* failure) {
  const AtPath at = BelowRoot(directory);
  const int fd = openat(at.directory, at.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) *failure = ConditionOfErrno(errno, false);
  return fd;
}

// Whether the kernel sees every change of the directory `fd`: it does on a
// local file system, not on one that other machines change too.
bool IsLocal(int fd) {
  struct statfs system {};
  if (fstatfs(fd, &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// Closes the queue in a forked child without touching the parent's watches.
// Only that: the child may be on its way to exec, where nothing but
// async-signal-safe calls may run.
void ForgetInChild() {
  if (TheIndex.events >= 0) close(TheIndex.events);
  TheIndex.events = -1;
  // The mark of a changed mount table is the open file's, which the child
  // shares: a poll there would clear it, and the parent miss the change.
  if (TheIndex.mounts >= 0) close(TheIndex.mounts);
  TheIndex.mounts = -1;
}

/// Starts the event queue when it is not yet; false when there is none.
bool StartEvents() {
  if (TheIndex.events >= 0) return true;
  // Indexes without a queue are those of the parent of a forked child.
  TheIndex.directories.clear();
  if (!TheIndex.on || TheIndex.unavailable) return false;
  TheIndex.events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (TheIndex.events < 0) {
    TheIndex.unavailable = true;
    return false;
  }
  static const bool registered = pthread_atfork(nullptr, nullptr, ForgetInChild) == 0;
  (void)registered;
  // Flagged from here on, for every mount or unmount after this open.
  TheIndex.mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  return true;
}

/// Drops the index of one directory, and its watch with it where that is still there.
void Drop(const IndexedDirectory* directory) {
  if (directory->watch >= 0) inotify_rm_watch(TheIndex.events, directory->watch);
  std::erase_if(TheIndex.directories, [&](const std::unique_ptr<IndexedDirectory>& indexed) {
    return indexed.get() == directory;
  });
}

/// Drops every index.
void DropAll() {
  while (!TheIndex.directories.empty()) Drop(TheIndex.directories.back().get());
}

/// Ends the event queue, with every index; `usable` tells whether it may start again.
void StopEvents(bool usable) {
  if (TheIndex.events >= 0) {
    DropAll();
    close(TheIndex.events);
    TheIndex.events = -1;
  }
  if (TheIndex.mounts >= 0) close(TheIndex.mounts);
  TheIndex.mounts = -1;
  TheIndex.unavailable = !usable;
}

template <typename Matches>
IndexedDirectory* FindIndexed(Matches matches) {
  for (const std::unique_ptr<IndexedDirectory>& indexed : TheIndex.directories) {
    if (matches(*indexed)) return indexed.get();
  }
  return nullptr;
}

IndexedDirectory* IndexedByIdentity(const FileIdentity& identity) {
  return FindIndexed([&](const IndexedDirectory& d) { return d.stamp.identity == identity; });
}

IndexedDirectory* IndexedByWatch(int watch) {
  return FindIndexed([&](const IndexedDirectory& d) { return d.watch == watch; });
}

/// What one event means for the index of its directory.
void TakeEvent(const inotify_event& event) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    DropAll();
    return;
  }
  IndexedDirectory* directory = IndexedByWatch(event.wd);
  if (directory == nullptr) return;  // of a watch dropped already
  if ((event.mask & kWatchEnds) != 0) {
    if ((event.mask & IN_IGNORED) != 0) directory->watch = -1;  // the kernel removed it
    Drop(directory);
    return;
  }
  const std::string_view name(event.name, event.len == 0 ? 0 : strnlen(event.name, event.len));
  if ((event.mask & IN_CREATE) != 0 && !directory->expectedCreates.empty() &&
      directory->expectedCreates.front() == name) {
    directory->expectedCreates.pop_front();
    return;
  }
  if ((event.mask & IN_ATTRIB) != 0 && !name.empty()) return;
  Drop(directory);
}

/// Drops the index of each directory where a create of the program's own
/// has not been heard of by the time the queue is drained: it went into
/// another directory than the one noted.
void DropUnheard() {
  std::vector<const IndexedDirectory*> unheard;
  for (const std::unique_ptr<IndexedDirectory>& indexed : TheIndex.directories) {
    if (!indexed->expectedCreates.empty()) unheard.push_back(indexed.get());
  }
  for (const IndexedDirectory* directory : unheard) Drop(directory);
}

/// Takes every event that waits, without blocking.
void TakeEvents() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t count =
        RetryInterrupted([&] { return read(TheIndex.events, buffer, sizeof buffer); });
    if (count < 0 && errno == EAGAIN) break;
    if (count <= 0) {
      // Events may be lost: no index can be trusted from here on.
      StopEvents(false);
      return;
    }
    for (ssize_t at = 0; at < count;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      TakeEvent(*event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    // A read hands out every event that fits: room left for the longest
    // means none was waiting any more.
    if (sizeof buffer - static_cast<std::size_t>(count) >= sizeof(inotify_event) + NAME_MAX + 1)
      break;
  }
  DropUnheard();
}

/// The stamp of the host directory `directory`: the open root's as had once.
bool StampOfDirectory(const std::string& directory, DirectoryStamp* stamp) {
  const AtPath at = BelowRoot(directory);
  if (at.directory == AT_FDCWD || std::strcmp(at.path, ".") != 0)
    return StampOf(at.directory, at.path, 0, stamp);
  if (!TheIndex.root) {
    DirectoryStamp root;
    if (!StampOf(at.directory, "", AT_EMPTY_PATH, &root)) return false;
    TheIndex.root = root;
  }
  *stamp = *TheIndex.root;
  return true;
}

/// The stamp of the host directory `directory` for a lookup of a path: as
/// taken already since the changes were taken, else afresh.
bool StampOnPath(const std::string& directory, DirectoryStamp* stamp) {
  std::vector<PathStamp>& stamped = TheIndex.stamped;
  for (std::size_t i = 0; i < TheIndex.stampedNow; ++i) {
    if (stamped[i].path == directory) {
      *stamp = stamped[i].stamp;
      return true;
    }
  }
  if (!StampOfDirectory(directory, stamp)) return false;
  if (TheIndex.stampedNow == stamped.size()) stamped.emplace_back();
  stamped[TheIndex.stampedNow].path = directory;
  stamped[TheIndex.stampedNow++].stamp = *stamp;
  return true;
}

/// Whether HostDirectoryOf(path) is `directory`, without making it.
bool IsEntryOf(std::string_view path, std::string_view directory) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return directory == ".";
  return path.substr(0, slash == 0 ? 1 : slash) == directory;
}

IndexedDirectory* IndexedBySerial(uint64_t serial) {
  return FindIndexed([&](const IndexedDirectory& d) { return d.serial == serial; });
}

/// The index of `directory`, on a path being looked up right below the
/// directory looked up before it, when its path cannot lead elsewhere since
/// it was last stamped by it ("When an index is exact"); else nullptr.
/// `aboveSerial` is the serial of the index that served the directory
/// looked up before it (0: none).
IndexedDirectory* TrustedByPath(const std::string& directory, uint64_t aboveSerial) {
  if (TheIndex.mounts < 0 || aboveSerial == 0 || !IsEntryOf(directory, DirectoryLookedUpLast()))
    return nullptr;
  const IndexedDirectory* above = IndexedBySerial(aboveSerial);
  if (above == nullptr) return nullptr;
  const std::string_view name = std::string_view(directory).substr(directory.rfind('/') + 1);
  if (std::any_of(above->links.begin(), above->links.end(),
                  [&](const LinkState& link) { return link.hostName == name; }))
    return nullptr;
  return FindIndexed([&](const IndexedDirectory& d) {
    return d.stampedPath == directory && d.stampedBelow == above->serial &&
           d.stampedMounts == TheIndex.mountChanges;
  });
}

/// Notes that `indexed` was stamped by the path `directory` just now, right
/// below the directory whose index has the serial `above`.
void NoteStampedByPath(IndexedDirectory* indexed, const std::string& directory, uint64_t above) {
  indexed->stampedPath = directory;
  indexed->stampedBelow = above;
  indexed->stampedMounts = TheIndex.mountChanges;
}

/// Polls the queue and the mount table at once: takes the events when any
/// wait, and counts a changed mount table.
void PollChanges() {
  pollfd polled[2] = {{TheIndex.events, POLLIN, 0}, {TheIndex.mounts, POLLPRI, 0}};
  const nfds_t count = TheIndex.mounts >= 0 ? 2 : 1;
  if (RetryInterrupted([&] { return poll(polled, count, 0); }) < 0) {
    // Nothing told: the queue is read, and no stamp is trusted this time.
    ++TheIndex.mountChanges;
    TakeEvents();
    return;
  }
  if (count == 2 && (polled[1].revents & (POLLPRI | POLLERR | POLLNVAL)) != 0)
    ++TheIndex.mountChanges;
  if (polled[0].revents != 0) {
    TakeEvents();
  } else {
    DropUnheard();
  }
}

/// Whether following the link `path` fails, so that it names no file.
bool PathLeadsNowhere(const std::string& path) {
  struct stat status {};
  const AtPath at = BelowRoot(path);
  return fstatat(at.directory, at.path, &status, 0) != 0;
}

/// Makes room for one more directory, the least recently used giving way.
void MakeRoom() {
  if (const IndexedDirectory* old = GivingWay(TheIndex.directories)) Drop(old);
}

/// Reads the open directory `fd` (which it closes) under a watch, and indexes it.
std::shared_ptr<const DosNameTable> ReadUnderWatch(int fd, const DirectoryStamp& stamp,
                                                   HostCondition* failure) {
  // An old index of it, or the least recently used one, gives way first:
  // dropping one removes its watch, which must not be the new one.
  if (const IndexedDirectory* old = IndexedByIdentity(stamp.identity)) Drop(old);
  MakeRoom();
  // Through the open directory, so the watch is on what is read.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int watch = inotify_add_watch(TheIndex.events, self.c_str(), kWatchedEvents);
  std::optional<DirectoryContents> contents = ReadContents(fd, failure);
  if (!contents || watch < 0) {
    if (watch >= 0) inotify_rm_watch(TheIndex.events, watch);
    if (!contents) return nullptr;
    return std::make_shared<const DosNameTable>(NameEntries(std::move(contents->hostNames)));
  }
  auto indexed = std::make_unique<IndexedDirectory>();
  indexed->stamp = stamp;
  indexed->watch = watch;
  indexed->names = std::make_shared<DosNameTable>(NameEntries(std::move(contents->hostNames)));
  indexed->links = std::move(contents->links);
  indexed->lastUse = ++TheIndex.uses;
  indexed->serial = ++TheIndex.serials;
  TheIndex.directories.push_back(std::move(indexed));
  return TheIndex.directories.back()->names;
}

/// A directory at least this large (its size as the host gives it) surely
/// holds enough entries to be indexed on every local file system: the names
/// alone take that much. A directory that once held many may still be this
/// large with a few, which costs no more than an event queue that pays less.
constexpr uint64_t kSurelyIndexedSize = 64 * 1024;

/// Reads `directory`, and indexes it where that pays and a watch can be had.
std::shared_ptr<const DosNameTable> ReadAndIndex(const std::string& directory,
                                                 HostCondition* failure) {
  const int fd = OpenDirectory(directory, failure);
  if (fd < 0) return nullptr;
  DirectoryStamp stamp;
  uint64_t size = 0;
  const bool indexable = StampOf(fd, "", AT_EMPTY_PATH, &stamp, &size) && IsLocal(fd);
  // One that is surely large starts the queue at once, and is read only once.
  if (indexable && (TheIndex.events >= 0 || (size >= kSurelyIndexedSize && StartEvents())))
    return ReadUnderWatch(fd, stamp, failure);
  // No queue yet: only a directory of many entries starts one, and is read
  // once more under its watch (the same directory, not the path again).
  int again = -1;
  std::optional<DirectoryContents> contents =
      ReadContents(fd, failure, indexable ? &again : nullptr);
  std::optional<DosNameTable> names;
  if (contents) names = NameEntries(std::move(contents->hostNames));
  if (again >= 0 && names && names->size() >= kFewestIndexedEntries && StartEvents()) {
    return ReadUnderWatch(again, stamp, failure);
  }
  if (again >= 0) close(again);
  if (!names) return nullptr;
  return std::make_shared<const DosNameTable>(std::move(*names));
}

}  // namespace

std::optional<DosNameTable> ReadDosNames(const std::string& directory, HostCondition* failure) {
  const int fd = OpenDirectory(directory, failure);
  if (fd < 0) return std::nullopt;
  std::optional<DirectoryContents> contents = ReadContents(fd, failure);
  if (!contents) return std::nullopt;
  return NameEntries(std::move(contents->hostNames));
}

std::shared_ptr<const DosNameTable> CurrentDosNames(const std::string& directory,
                                                    HostCondition* failure,
                                                    DirectoryLookup lookup) {
  const bool onPath = lookup == DirectoryLookup::kOnPath;
  if (!onPath) NoteOtherDriveStep();
  if (!TheIndex.on) return ReadAfresh(directory, lookup, failure);
  // Stamps are shared only by the lookups of one taking of the changes.
  const bool shared = onPath && LookupUnderWay();
  const uint64_t above = std::exchange(TheIndex.lookedUpSerial, 0);
  IndexedDirectory* trusted =
      shared && TheIndex.events >= 0 ? TrustedByPath(directory, above) : nullptr;
  if (onPath) NoteLookedUp(directory);
  DirectoryStamp stamp;
  if (trusted != nullptr) {
    stamp = trusted->stamp;
  } else if (!(shared ? StampOnPath(directory, &stamp) : StampOfDirectory(directory, &stamp)) ||
             (onPath && !stamp.directory)) {
    *failure = onPath ? HostCondition::kMissingPath : ConditionOfErrno(errno, false);
    return nullptr;
  }
  TheIndex.lastStamped.path = directory;
  TheIndex.lastStamped.identity = stamp.identity;
  if (!onPath) TakeDirectoryChanges();
  // Without a queue (none yet, or a forked child's) no index is trusted.
  IndexedDirectory* indexed = TheIndex.events >= 0 ? IndexedByIdentity(stamp.identity) : nullptr;
  if (indexed != nullptr) {
    if (indexed->stamp == stamp && !LinksChanged(directory, indexed->links, PathLeadsNowhere)) {
      indexed->lastUse = ++TheIndex.uses;
      if (trusted == nullptr) NoteStampedByPath(indexed, directory, above);
      if (onPath) TheIndex.lookedUpSerial = indexed->serial;
      return indexed->names;
    }
    Drop(indexed);
  }
  std::shared_ptr<const DosNameTable> names = ReadAndIndex(directory, failure);
  // Opened by the path just stamped: indexed now, if at all, under that stamp.
  indexed = TheIndex.events >= 0 ? IndexedByIdentity(stamp.identity) : nullptr;
  if (names != nullptr && indexed != nullptr && indexed->stamp == stamp) {
    NoteStampedByPath(indexed, directory, above);
    if (onPath) TheIndex.lookedUpSerial = indexed->serial;
  }
  return names;
}

void StartLookup(bool afresh) {
  TheIndex.lookedUpSerial = 0;
  if (!afresh) return;
  TheIndex.stampedNow = 0;
  if (TheIndex.events >= 0) PollChanges();
}

void NoteCreated(const std::string& directory, const std::string& hostName) {
  NoteOtherDriveStep();
  if (TheIndex.events < 0) return;
  // Most often the directory just looked up; whether the entry went there
  // the host tells once the queue is drained.
  FileIdentity identity = TheIndex.lastStamped.identity;
  if (directory != TheIndex.lastStamped.path) {
    DirectoryStamp stamp;
    if (!StampOfDirectory(directory, &stamp)) return;
    identity = stamp.identity;
  }
  IndexedDirectory* indexed = IndexedByIdentity(identity);
  if (indexed == nullptr) return;
  if (AddOwnEntry(indexed->names, hostName)) {
    indexed->expectedCreates.push_back(hostName);
  } else {
    Drop(indexed);
  }
}

void NoteNewDriveRoot() {
  TheIndex.root.reset();
  NoteOtherDriveStep();
}

std::size_t IndexedDirectories() { return TheIndex.events >= 0 ? TheIndex.directories.size() : 0; }

void UseDirectoryIndex(bool on) {
  NoteOtherDriveStep();
  StopEvents(true);
  TheIndex.on = on;
}

uint64_t DirectoryReads() { return TheIndex.reads; }

}  // namespace kal::platform
