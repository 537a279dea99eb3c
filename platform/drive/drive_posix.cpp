#include "platform/drive/drive_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/drive/directory_index.h"
#include "platform/drive/drive.h"
#include "platform/drive/drive_host.h"
#include "platform/drive/drive_root.h"
#include "platform/host/cp437.h"
#include "platform/host/host_posix.h"
#include "platform/host/host_text.h"
#include "platform/host/host_wait_posix.h"

namespace kal::platform {
namespace {

/// The descriptor a HostFile holds.
int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

/// The host directory of drive C: (the working directory until the drive is started).
std::string Root = ".";
/// Root, open: every path below it is resolved from here. -1 when it could not be opened.
int RootFd = -1;
/// The open root as a child of this process reaches it.
std::string ChildRoot = ".";

// Creates `path` and every missing directory above it (private to the user,
// as data directories are).
bool MakeDirectories(const std::string& path, std::string* problem) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      *problem = HostText("cannot create %s: %s", {ShownName(prefix), HostReason(errno)});
      return false;
    }
    if (slash == std::string::npos) break;
  }
  if (!IsHostDirectory(path)) {
    *problem = HostText("%s is not a directory", {ShownName(path)});
    return false;
  }
  return true;
}

/// Takes the root named by KALMIRON_DRIVE_C, which must be a directory already.
bool StartNamedDrive(const std::string& named, std::string* problem) {
  struct stat status {};
  if (stat(named.c_str(), &status) != 0) {
    *problem = "KALMIRON_DRIVE_C=" + ShownName(named) + ": " + HostReason(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    *problem = HostText("%s is not a directory", {"KALMIRON_DRIVE_C=" + ShownName(named)});
    return false;
  }
  if (named.front() == '/') {
    SetDriveRoot(named);
    return true;
  }
  char* absolute = realpath(named.c_str(), nullptr);
  if (absolute == nullptr) {
    *problem = "KALMIRON_DRIVE_C=" + ShownName(named) + ": " + HostReason(errno);
    return false;
  }
  SetDriveRoot(absolute);
  std::free(absolute);
  return true;
}

/// Takes the default root, created on the first start.
bool StartDefaultDrive(const std::string& root, std::string* problem) {
  if (root.empty()) {
    *problem = HostText("no home directory for drive C: (set KALMIRON_DRIVE_C)");
    return false;
  }
  struct stat status {};
  if (stat(root.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      *problem = ShownName(root) + ": " + HostReason(errno);
      return false;
    }
    // A first start: the default drive comes with the directory the program works in.
    if (!MakeDirectories(JoinHostPath(root, "TMP"), problem)) return false;
  } else if (!S_ISDIR(status.st_mode)) {
    *problem = HostText("%s is not a directory", {ShownName(root)});
    return false;
  }
  SetDriveRoot(root);
  return true;
}

// Makes the new entry `hostPath` by `make`, which is given it as the *at
// calls take it, and tells the index of its directory. The index holds the
// note only once the host's own word of the new entry has come from that
// directory, so whatever the path names by the time the entry is made, the
// index stays true.
template <typename Make>
HostCondition MakeEntry(const std::string& hostPath, Make make) {
  const HostCondition made = make(BelowRoot(hostPath));
  if (made == HostCondition::kOk)
    NoteCreated(HostDirectoryOf(hostPath), hostPath.substr(hostPath.rfind('/') + 1));
  return made;
}

}  // namespace

DosEntry DescribeEntry(const std::string& directory, DosNameTable::value_type named) {
  DosEntry entry;
  entry.dosName = std::move(named.first);
  entry.hostName = std::move(named.second.hostName);
  entry.hidden = named.second.hidden;
  const std::string path = JoinHostPath(directory, entry.hostName);
  const AtPath at = BelowRoot(path);
  struct stat status {};
  if (fstatat(at.directory, at.path, &status, 0) != 0 &&
      fstatat(at.directory, at.path, &status, AT_SYMLINK_NOFOLLOW) != 0)
    return entry;
  if (S_ISLNK(status.st_mode)) {
    entry.modified = status.st_mtime;
    return entry;
  }
  entry.directory = S_ISDIR(status.st_mode);
  entry.readOnly = S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
  entry.size = entry.directory ? 0 : static_cast<uint64_t>(status.st_size);
  entry.modified = status.st_mtime;
  entry.identity = IdentityOfStatus(status);
  return entry;
}

bool IsHiddenOnHost(const std::string&, const DosNameTable::value_type& named) {
  return named.second.hidden;
}

bool IsHostDirectory(const std::string& path) {
  const AtPath at = BelowRoot(path);
  struct stat status {};
  return fstatat(at.directory, at.path, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

bool StartDrive(std::string* problem) {
  problem->clear();
  IgnoreFileSizeSignal();
  // The root of an earlier start is let go: the new one is looked up by its path.
  if (RootFd >= 0) ::close(std::exchange(RootFd, -1));
  const DriveRootChoice root = ChooseDriveRoot();
  if (!(root.named ? StartNamedDrive(root.path, problem) : StartDefaultDrive(root.path, problem)))
    return false;
  if (RootFd < 0) {
    *problem = "cannot open drive C: " + ShownName(Root) + ": " + HostReason(errno);
    return false;
  }
  setenv("KALMIRON_DRIVE_C", ChildRoot.c_str(), 1);
  return true;
}

void SetDriveRoot(std::string hostDirectory) {
  while (hostDirectory.size() > 1 && hostDirectory.back() == '/') hostDirectory.pop_back();
  Root = std::move(hostDirectory);
  NoteNewDriveRoot();
  // The new one first: its path may be the old one's descriptor under /proc.
  const int old = std::exchange(RootFd, ::open(Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (old >= 0) ::close(old);
  ChildRoot = Root;
  if (RootFd < 0) return;
  // Only where this host shows the open descriptor as that very directory.
  const int error = errno;
  const std::string held = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(RootFd);
  struct stat open {};
  struct stat reached {};
  if (fstat(RootFd, &open) == 0 && stat(held.c_str(), &reached) == 0 &&
      IdentityOfStatus(open) == IdentityOfStatus(reached))
    ChildRoot = held;
  errno = error;
}

const std::string& DriveRoot() { return Root; }

const std::string& ChildDriveRoot() { return ChildRoot; }

AtPath BelowRoot(const std::string& hostPath) {
  if (RootFd < 0) return {AT_FDCWD, hostPath.c_str()};
  if (hostPath == Root) return {RootFd, "."};
  const std::size_t prefix = Root.back() == '/' ? Root.size() : Root.size() + 1;
  if (hostPath.size() > prefix && hostPath.compare(0, Root.size(), Root) == 0 &&
      hostPath[prefix - 1] == '/')
    return {RootFd, hostPath.c_str() + prefix};
  return {AT_FDCWD, hostPath.c_str()};
}

uint64_t FreeBytes(const std::string& hostDirectory) {
  const AtPath at = BelowRoot(hostDirectory);
  const int fd = openat(at.directory, at.path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct statvfs space {};
  const int result = fstatvfs(fd, &space);
  close(fd);
  if (result != 0) return 0;
  return static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
}

HostCondition MakeDosDirectory(const HostLocation& location) {
  NoteOtherDriveStep();
  if (location.condition != HostCondition::kOk) return location.condition;
  if (location.exists() || !location.creatable) return HostCondition::kAccessRefused;
  return MakeEntry(location.hostPath, [](const AtPath& at) {
    if (mkdirat(at.directory, at.path, 0777) == 0) return HostCondition::kOk;
    return errno == EEXIST ? HostCondition::kAccessRefused : ConditionOfErrno(errno, true);
  });
}

namespace {

// Waits until the named pipe `fd`, open for reading without waiting, has
// something to tell: bytes, or the end when its writer has come and gone.
// A reader that opens and reads one waits that long too. A stop signal ends
// the wait (EINTR).
HostFailure AwaitWriter(int fd) {
  pollfd readable{fd, POLLIN, 0};
  for (;;) {
    const int ready = AwaitWake(&readable, 1, -1, [](int limit) -> std::optional<int> {
      if (PendingStopSignal() != 0) return std::nullopt;
      return limit;
    });
    if (ready > 0) return {};
    if (ready < 0 && errno != EINTR) return FailureOfErrno(errno, true);
    if (PendingStopSignal() != 0) return FailureOfErrno(EINTR, true);
  }
}

// Opens `path` without waiting for the partner of a named pipe, checks what
// it is, then makes anything but a regular file block as a normal file does
// (a regular file never waits, so the flag changes nothing for it and its two
// calls per open are saved); a named pipe read waits for its writer first.
// `writing` refuses a read-only regular file, which the host would let its
// super-user write. Below the drive root, it opens no symbolic link for
// writing (ELOOP). Sets *status to what was opened.
HostFailure OpenDescribed(const std::string& path, bool writing, int* fd, struct stat* status) {
  const AtPath at = BelowRoot(path);
  const int flags = (writing ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                    (writing && at.directory != AT_FDCWD ? O_NOFOLLOW : 0);
  const int opened = RetryInterrupted([&] { return openat(at.directory, at.path, flags); }, false);
  if (opened < 0) return FailureOfErrno(errno, true);
  HostFailure failure;
  // A failing fcntl is a failure as a failing fstat is, in its own branch.
  if (fstat(opened, status) != 0) {  // NOLINT(bugprone-branch-clone)
    failure = FailureOfErrno(errno, true);
  } else if (S_ISDIR(status->st_mode) ||
             (writing && S_ISREG(status->st_mode) && (status->st_mode & S_IWUSR) == 0)) {
    failure = {HostCondition::kAccessRefused, S_ISDIR(status->st_mode) ? EISDIR : EACCES};
  } else if (!writing && S_ISFIFO(status->st_mode)) {
    failure = AwaitWriter(opened);
  }
  if (failure.condition == HostCondition::kOk && !S_ISREG(status->st_mode) &&
      fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
    failure = FailureOfErrno(errno, true);
  }
  if (failure.condition != HostCondition::kOk) {
    ::close(opened);
    return failure;
  }
  *fd = opened;
  return failure;
}

/// The length of a file by its status.
uint64_t LengthOf(const struct stat& status) { return static_cast<uint64_t>(status.st_size); }

/// A file that an output may write in place: a regular file with no other name.
bool IsPlainFile(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

/// Numbers the hidden names of this process's replacement files.
unsigned HiddenNames = 0;

// Calls `make` with hidden names of this process (".kalmiron-<pid>-<n>") in
// turn until one is free; sets *name to the one it took. Returns what the
// last call returned (-1 with errno for a failure other than a name in use).
template <typename Make>
int WithHiddenName(std::string* name, Make make) {
  for (;;) {
    *name = ReplacementName(static_cast<unsigned long long>(getpid()), HiddenNames++);
    const int result = RetryInterrupted([&] { return make(name->c_str()); }, false);
    if (result >= 0 || errno != EEXIST) return result;
  }
}

// Gives the open file `fd` the name `name` in the directory `directory` in
// place of what is there: `name` never leads anywhere else meanwhile, and
// every other name of the old file keeps its bytes. `hidden` is the file's
// hidden name there, or empty for an unnamed file, which is linked in under
// a hidden name first.
HostCondition RenameOver(int fd, int directory, std::string hidden, const std::string& name) {
  if (hidden.empty()) {
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    if (WithHiddenName(&hidden, [&](const char* link) {
          return linkat(AT_FDCWD, held.c_str(), directory, link, AT_SYMLINK_FOLLOW);
        }) != 0)
      return ConditionOfErrno(errno, true);
  }
  if (renameat(directory, hidden.c_str(), directory, name.c_str()) == 0) return HostCondition::kOk;
  const int error = errno;
  unlinkat(directory, hidden.c_str(), 0);
  errno = error;
  return ConditionOfErrno(error, true);
}

// True when the unnamed file `fd` of status `status` can be linked in from
// this process's descriptors under /proc.
bool CanLinkIn(int fd, const struct stat& status) {
  struct stat reached {};
  return stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &reached) == 0 &&
         IdentityOfStatus(reached) == IdentityOfStatus(status);
}

// Puts a new empty regular file under the name `path`, in place of the
// link, the linked file or the special file there, so every other name of the
// old file keeps its bytes. Where the file system has unnamed files it is
// made as one and given the name at once, so it never has a name of its own
// but for the moment between the link and the rename (RenameOver); elsewhere
// it is created under a hidden name and renamed. Whatever a killed program
// leaves of either, the next one's lock removes. Sets *fd, open for writing,
// and *status.
HostFailure ReplaceWithNewFile(const std::string& path, int* fd, struct stat* status) {
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::string directoryPath = HostDirectoryOf(path);
  const AtPath at = BelowRoot(directoryPath);
  const int directory = openat(at.directory, at.path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return FailureOfErrno(errno, false);
  std::string scratch;  // the hidden name of a named new file
  int created = RetryInterrupted(
      [&] { return openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666); },
      false);
  if (created >= 0 && (fstat(created, status) != 0 || !CanLinkIn(created, *status))) {
    ::close(created);
    created = -1;
  }
  if (created < 0) {
    created = WithHiddenName(&scratch, [&](const char* hidden) {
      return openat(directory, hidden, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    });
  }
  HostFailure failure;
  if (created < 0) {
    failure = FailureOfErrno(errno, true);
  } else if (!scratch.empty() && fstat(created, status) != 0) {
    failure = FailureOfErrno(errno, true);
    unlinkat(directory, scratch.c_str(), 0);
    ::close(created);
  } else if (const HostCondition renamed = RenameOver(created, directory, scratch, name);
             renamed != HostCondition::kOk) {
    failure = {renamed, errno};
    ::close(created);
  } else {
    *fd = created;
  }
  ::close(directory);
  return failure;
}

// True when `path` is a symbolic link whose target is missing.
bool IsDanglingLink(const std::string& path) {
  const AtPath at = BelowRoot(path);
  struct stat status {};
  return fstatat(at.directory, at.path, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode) && fstatat(at.directory, at.path, &status, 0) != 0 &&
         errno == ENOENT;
}

}  // namespace

HostFailure HostFile::OpenChecked(const std::string& hostPath, bool writing) {
  int fd = -1;
  struct stat status {};
  const HostFailure opened = OpenDescribed(hostPath, writing, &fd, &status);
  if (opened.condition != HostCondition::kOk) return opened;
  return {Keep(fd, S_ISREG(status.st_mode), IdentityOfStatus(status), LengthOf(status)), 0};
}

HostFailure HostFile::OpenForWriting(const std::string& hostPath) {
  Close();
  NoteOtherDriveStep();
  // A host path outside the drive (a test's device) is no name of the drive,
  // which alone is given new files.
  const AtPath at = BelowRoot(hostPath);
  if (at.directory == AT_FDCWD) return OpenChecked(hostPath, true);
  // What the name is, and what DOS sees of it: a link shows its target, so a
  // link to a directory or to a read-only file is refused as they are.
  struct stat named {};
  if (fstatat(at.directory, at.path, &named, AT_SYMLINK_NOFOLLOW) != 0)
    return FailureOfErrno(errno, true);
  struct stat shown = named;
  if (S_ISLNK(named.st_mode) && fstatat(at.directory, at.path, &shown, 0) != 0) shown = named;
  if (S_ISDIR(shown.st_mode)) return {HostCondition::kAccessRefused, EISDIR};
  if (S_ISREG(shown.st_mode) && (shown.st_mode & S_IWUSR) == 0)
    return {HostCondition::kAccessRefused, EACCES};
  int fd = -1;
  struct stat status {};
  if (IsPlainFile(named)) {
    const HostFailure opened = OpenDescribed(hostPath, true, &fd, &status);
    // What was opened decides: the name may have changed since it was looked at.
    if (opened.condition == HostCondition::kOk && IsPlainFile(status))
      return {Keep(fd, S_ISREG(status.st_mode), IdentityOfStatus(status), LengthOf(status)), 0};
    if (opened.condition == HostCondition::kOk) {
      ::close(fd);
    } else if (opened.code != ELOOP && opened.code != ENXIO) {
      return opened;
    }
  }
  const HostFailure replaced = ReplaceWithNewFile(hostPath, &fd, &status);
  if (replaced.condition != HostCondition::kOk) return replaced;
  return {Keep(fd, S_ISREG(status.st_mode), IdentityOfStatus(status), LengthOf(status)), 0};
}

HostCondition HostFile::OpenStream(StandardStream stream) {
  Close();
  NoteOtherDriveStep();
  struct stat status {};
  const int copy = fcntl(DescriptorOf(stream), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return ConditionOfErrno(errno, true);
  if (fstat(copy, &status) != 0) {
    const int error = errno;
    ::close(copy);
    return ConditionOfErrno(error, true);
  }
  return Keep(copy, false, IdentityOfStatus(status), 0);
}

HostFailure HostFile::OpenNew(const std::string& hostPath) {
  Close();
  NoteOtherDriveStep();
  int fd = -1;
  int error = 0;
  const HostCondition made = MakeEntry(hostPath, [&](const AtPath& at) {
    // Exclusive, so a dangling link is never followed to create its target.
    fd = RetryInterrupted(
        [&] {
          return openat(at.directory, at.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                        0666);
        },
        false);
    if (fd >= 0) return HostCondition::kOk;
    error = errno;
    return error == EEXIST ? HostCondition::kAccessRefused : ConditionOfErrno(error, true);
  });
  // A dangling link names no file: it gets a new one as a link at an output
  // name does, and no file is created where it points.
  if (made != HostCondition::kOk && (error != EEXIST || !IsDanglingLink(hostPath)))
    return {made, error};
  if (made != HostCondition::kOk) {
    struct stat status {};
    const HostFailure replaced = ReplaceWithNewFile(hostPath, &fd, &status);
    if (replaced.condition != HostCondition::kOk) return replaced;
  }
  Keep(fd, true, std::nullopt, 0);
  use_.ownBytes = use_.empty = true;
  return {};
}

const FileIdentity& HostFile::Identity() const {
  struct stat status {};
  if (identityUnknown_ && fstat(Descriptor(handle_), &status) == 0) {
    identity_ = IdentityOfStatus(status);
    identityUnknown_ = false;
  }
  return identity_;
}

HostCondition HostFile::Read(char* buffer, std::size_t size, std::size_t* count) {
  *count = 0;
  NoteOtherDriveStep();
  if (use_.endSeen) return HostCondition::kOk;
  const ssize_t n =
      RetryInterrupted([&] { return ::read(Descriptor(handle_), buffer, size); }, false);
  if (n < 0) return ConditionOfErrno(errno, true);
  *count = static_cast<std::size_t>(n);
  NoteRead(size, *count);
  return HostCondition::kOk;
}

HostFailure HostFile::Write(const char* buffer, std::size_t size) {
  NoteOtherDriveStep();
  if (size == 0) return {};
  const ssize_t n =
      RetryInterrupted([&] { return ::write(Descriptor(handle_), buffer, size); }, false);
  if (n < 0) return FailureOfErrno(errno, true);
  use_.empty = false;
  // A disk that takes only part of a block is full: asking again would only
  // meet the limit (or, under a file-size limit, its signal).
  return {static_cast<std::size_t>(n) == size ? HostCondition::kOk : HostCondition::kDiskFull};
}

HostCondition HostFile::Truncate() {
  NoteOtherDriveStep();
  if (!regular_ || use_.empty) return HostCondition::kOk;
  // An empty file is left as it is: some file systems take a cut to length 0
  // for a file being rewritten, and write its new blocks out at the close.
  struct stat status {};
  if ((fstat(Descriptor(handle_), &status) != 0 || status.st_size != 0) &&
      RetryInterrupted([&] { return ftruncate(Descriptor(handle_), 0); }, false) != 0)
    return ConditionOfErrno(errno, true);
  use_.ownBytes = use_.empty = true;
  return HostCondition::kOk;
}

HostCondition HostFile::SeekToEnd() {
  // A file of only the bytes written through this one is there already.
  if (use_.ownBytes) return HostCondition::kOk;
  if (lseek(Descriptor(handle_), 0, SEEK_END) < 0 && errno != ESPIPE)
    return ConditionOfErrno(errno, true);
  return HostCondition::kOk;
}

HostCondition HostFile::Close() {
  if (handle_ < 0) return HostCondition::kOk;
  const int fd = Descriptor(std::exchange(handle_, -1));
  regular_ = false;
  identity_ = {};
  identityUnknown_ = false;
  // After an interrupted close the descriptor is gone all the same.
  if (::close(fd) != 0 && errno != EINTR) return ConditionOfErrno(errno, true);
  return HostCondition::kOk;
}

HostCondition DeleteHostFile(const std::string& hostDirectory, std::string_view hostName) {
  NoteOtherDriveStep();
  const std::string path = JoinHostPath(hostDirectory, hostName);
  const AtPath at = BelowRoot(path);
  if (unlinkat(at.directory, at.path, 0) != 0) return ConditionOfErrno(errno, true);
  return HostCondition::kOk;
}

}  // namespace kal::platform
