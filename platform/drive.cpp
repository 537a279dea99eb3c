#include "platform/drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "platform/cp437.h"
#include "platform/drive_root.h"
#include "platform/host_console.h"

namespace kal::platform {
namespace {

/// The host directory of drive C: (the working directory until the drive is started).
std::string Root = ".";

/// The parts of an 8.3 name and of a generated alias.
constexpr std::size_t kBaseLimit = 8;
constexpr std::size_t kExtensionLimit = 3;
constexpr std::size_t kAliasStemLimit = 6;
constexpr std::size_t kAliasExtensionLimit = 3;

/// The identity of the file `status` describes.
FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

/// `name` inside the host directory `directory`.
std::string Join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The characters a DOS name may hold: letters, digits, a few signs and the
// upper half of the code page. Blanks, dots, separators, wildcards and the
// signs that command lines and name rules give a meaning are left out.
bool IsAllowedByte(uint8_t byte) {
  if (byte >= 0x80) return true;
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
    return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(byte)) !=
         std::string_view::npos;
}

/// a-z as A-Z; every other byte as it is.
uint8_t UpperByte(uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 0x20) : byte;
}

/// Whether every byte may stand in a DOS name.
bool AllAllowed(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return IsAllowedByte(static_cast<uint8_t>(c)); });
}

// An 8.3 name in either letter case: base of 1-8 and extension of 1-3 allowed
// characters, or a base alone. A trailing dot makes no valid name.
bool IsShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kBaseLimit || !AllAllowed(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kExtensionLimit && AllAllowed(extension);
}

// The allowed characters of a host name piece, as upper-case code page 437,
// at most `limit` of them. Characters without a code, and bytes that are no
// UTF-8, are passed over.
std::string AllowedPrefix(std::string_view utf8, std::size_t limit) {
  std::string out;
  while (!utf8.empty() && out.size() < limit) {
    const Utf8Step step = DecodeUtf8(utf8);
    if (step.kind == Utf8Step::kCharacter) {
      const std::optional<uint8_t> code = Cp437CodeOf(step.character);
      if (code && IsAllowedByte(*code)) out += static_cast<char>(UpperByte(*code));
      utf8.remove_prefix(step.length);
    } else {
      utf8.remove_prefix(1);
    }
  }
  return out;
}

// The parts of a host name an alias is made of: the first allowed characters
// before the last dot, and of the extension after it.
struct AliasParts {
  std::string stem;
  std::string extension;
};

AliasParts AliasPartsOf(std::string_view hostName) {
  const std::size_t dot = hostName.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return {AllowedPrefix(hostName, kAliasStemLimit), ""};
  return {AllowedPrefix(hostName.substr(0, dot), kAliasStemLimit),
          AllowedPrefix(hostName.substr(dot + 1), kAliasExtensionLimit)};
}

// The first alias STEM~N.EXT not taken yet; it is taken by the call. The stem
// gives up characters when N has more digits, so the base stays 8 long.
std::string TakeAlias(const AliasParts& parts, std::set<std::string>& taken) {
  for (unsigned number = 1;; ++number) {
    const std::string digits = std::to_string(number);
    std::string alias =
        parts.stem.substr(0, std::min(parts.stem.size(), kBaseLimit - 1 - digits.size()));
    alias += '~';
    alias += digits;
    if (!parts.extension.empty()) {
      alias += '.';
      alias += parts.extension;
    }
    if (taken.insert(alias).second) return alias;
  }
}

// A host entry with its DOS name, before its attributes are looked up.
struct NamedEntry {
  std::string hostName;
  std::string dosName;
  bool hidden = false;
};

// A symbolic link whose target does not exist names no file: the drive
// leaves it out, so no listing shows a name that no open can reach, and a
// new file of that name is refused instead of being created through it.
bool IsDanglingLink(int directory, const dirent& found) {
  if (found.d_type != DT_LNK && found.d_type != DT_UNKNOWN) return false;
  struct stat status {};
  if (fstatat(directory, found.d_name, &status, 0) == 0) return false;
  return fstatat(directory, found.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode);
}

// The entries of a host directory with their DOS names, in sorted order of
// the host names. Visible 8.3 names come first, so an alias never takes a
// name that an entry has of its own; hidden entries are named last, so they
// never change a visible entry's alias.
std::optional<std::vector<NamedEntry>> NamedEntries(const std::string& directory,
                                                    HostCondition* failure) {
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) {
    *failure = ConditionOfErrno(errno, false);
    return std::nullopt;
  }
  std::vector<NamedEntry> entries;
  errno = 0;
  while (const dirent* found = readdir(stream)) {
    const std::string_view name = found->d_name;
    if (name != "." && name != ".." && !IsDanglingLink(dirfd(stream), *found)) {
      entries.push_back({std::string(name), "", name.front() == '.'});
    }
    errno = 0;
  }
  const int readError = errno;
  closedir(stream);
  if (readError != 0) {
    *failure = ConditionOfErrno(readError, false);
    return std::nullopt;
  }
  std::sort(entries.begin(), entries.end(),
            [](const NamedEntry& a, const NamedEntry& b) { return a.hostName < b.hostName; });

  std::set<std::string> taken;
  for (NamedEntry& entry : entries) {
    if (entry.hidden) continue;
    const std::optional<std::string> cp437 = Utf8ToCp437(entry.hostName);
    if (!cp437 || !IsShortName(*cp437)) continue;
    std::string dosName = UpperCaseLetters(*cp437);
    if (taken.insert(dosName).second) entry.dosName = std::move(dosName);
  }
  for (const bool hidden : {false, true}) {
    for (NamedEntry& entry : entries) {
      if (entry.hidden == hidden && entry.dosName.empty())
        entry.dosName = TakeAlias(AliasPartsOf(entry.hostName), taken);
    }
  }
  return entries;
}

// The attributes of an entry from its host file; a symbolic link is followed,
// and one whose target went missing since the directory was read is a plain
// file that cannot be opened.
DosEntry DescribeEntry(const std::string& directory, NamedEntry named) {
  DosEntry entry;
  entry.dosName = std::move(named.dosName);
  entry.hostName = std::move(named.hostName);
  entry.hidden = named.hidden;
  const std::string path = Join(directory, entry.hostName);
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 && lstat(path.c_str(), &status) != 0) return entry;
  if (S_ISLNK(status.st_mode)) {
    entry.modified = status.st_mtime;
    return entry;
  }
  entry.directory = S_ISDIR(status.st_mode);
  entry.readOnly = S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
  entry.size = entry.directory ? 0 : static_cast<uint64_t>(status.st_size);
  entry.modified = status.st_mtime;
  entry.identity = IdentityOf(status);
  return entry;
}

/// Whether `path` is a directory, or a link to one.
bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates `path` and every missing directory above it (private to the user,
// as data directories are).
bool MakeDirectories(const std::string& path, std::string* problem) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      *problem = "cannot create " + prefix + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  if (!IsDirectory(path)) {
    *problem = path + " is not a directory";
    return false;
  }
  return true;
}

/// Takes the root named by KALMIRON_DRIVE_C, which must be a directory already.
bool StartNamedDrive(const std::string& named, std::string* problem) {
  struct stat status {};
  if (stat(named.c_str(), &status) != 0) {
    *problem = "KALMIRON_DRIVE_C=" + named + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    *problem = "KALMIRON_DRIVE_C=" + named + " is not a directory";
    return false;
  }
  if (named.front() == '/') {
    SetDriveRoot(named);
    return true;
  }
  char* absolute = realpath(named.c_str(), nullptr);
  if (absolute == nullptr) {
    *problem = "KALMIRON_DRIVE_C=" + named + ": " + std::strerror(errno);
    return false;
  }
  SetDriveRoot(absolute);
  std::free(absolute);
  setenv("KALMIRON_DRIVE_C", Root.c_str(), 1);
  return true;
}

/// Takes the default root, created on the first start.
bool StartDefaultDrive(const std::string& root, std::string* problem) {
  if (root.empty()) {
    *problem = "no home directory for drive C: (set KALMIRON_DRIVE_C)";
    return false;
  }
  struct stat status {};
  if (stat(root.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      *problem = root + ": " + std::strerror(errno);
      return false;
    }
    // A first start: the default drive comes with the directory the program works in.
    if (!MakeDirectories(Join(root, "TMP"), problem)) return false;
  } else if (!S_ISDIR(status.st_mode)) {
    *problem = root + " is not a directory";
    return false;
  }
  SetDriveRoot(root);
  return true;
}

// Whether an interrupted host call is to be made again: yes, unless a stop
// signal waits, which must not be held up.
bool RetryAfter(int error) { return error == EINTR && PendingStopSignal() == 0; }

}  // namespace

std::string UpperCaseLetters(std::string_view bytes) {
  std::string upper(bytes);
  for (char& c : upper) c = static_cast<char>(UpperByte(static_cast<uint8_t>(c)));
  return upper;
}

HostCondition ConditionOfErrno(int error, bool lastComponent) {
  switch (error) {
    case 0:
      return HostCondition::kOk;
    case ENOENT:
      return lastComponent ? HostCondition::kMissingFile : HostCondition::kMissingPath;
    case ENOTDIR:
      return HostCondition::kMissingPath;
    case EACCES:
    case EPERM:
    case EISDIR:
      return HostCondition::kAccessRefused;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:  // a conflicting mandatory lock
      return HostCondition::kSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the file-size limit
      return HostCondition::kDiskFull;
    case ENOMEM:
      return HostCondition::kNoMemory;
    case EMFILE:
    case ENFILE:
      return HostCondition::kNoFreeHandle;
    case EROFS:
      return HostCondition::kWriteProtected;
    case ENXIO:
    case ENODEV:
      return HostCondition::kUnknownUnit;
    case ENOMEDIUM:
      return HostCondition::kNotReady;
    case EMEDIUMTYPE:
      return HostCondition::kUnknownMedium;
    case EIO:
      return HostCondition::kUnreadableMedium;
    default:
      return HostCondition::kOtherFailure;
  }
}

bool StartDrive(std::string* problem) {
  problem->clear();
  // A file-size limit is a full disk: its write fails with EFBIG instead of
  // killing the process by SIGXFSZ.
  std::signal(SIGXFSZ, SIG_IGN);
  const DriveRootChoice root = ChooseDriveRoot();
  return root.named ? StartNamedDrive(root.path, problem) : StartDefaultDrive(root.path, problem);
}

void SetDriveRoot(std::string hostDirectory) {
  while (hostDirectory.size() > 1 && hostDirectory.back() == '/') hostDirectory.pop_back();
  Root = std::move(hostDirectory);
}

const std::string& DriveRoot() { return Root; }

bool IsDosName(std::string_view name) {
  return IsShortName(name) && UpperCaseLetters(name) == name;
}

std::optional<std::vector<DosEntry>> ListDosEntries(const std::string& hostDirectory,
                                                    HostCondition* failure) {
  std::optional<std::vector<NamedEntry>> named = NamedEntries(hostDirectory, failure);
  if (!named) return std::nullopt;
  std::vector<DosEntry> entries;
  entries.reserve(named->size());
  for (NamedEntry& entry : *named)
    entries.push_back(DescribeEntry(hostDirectory, std::move(entry)));
  std::sort(entries.begin(), entries.end(),
            [](const DosEntry& a, const DosEntry& b) { return a.dosName < b.dosName; });
  return entries;
}

HostLocation ResolveDosPath(const std::vector<std::string>& components) {
  HostLocation location;
  location.hostPath = Root;
  if (components.empty()) {
    location.exists = true;
    location.entry = DosEntry{};
    location.entry->directory = true;
    return location;
  }
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    HostCondition failure = HostCondition::kOk;
    std::optional<std::vector<NamedEntry>> entries = NamedEntries(location.hostPath, &failure);
    if (!entries) {
      location.condition = failure;
      return location;
    }
    const auto match = std::find_if(entries->begin(), entries->end(), [&](const NamedEntry& entry) {
      return !entry.hidden && entry.dosName == components[i];
    });
    if (match == entries->end()) {
      if (!last) {
        location.condition = HostCondition::kMissingPath;
        return location;
      }
      location.creatable = IsDosName(components[i]);
      location.hostPath = Join(location.hostPath, Cp437ToUtf8(components[i]));
      return location;
    }
    const std::string directory =
        std::exchange(location.hostPath, Join(location.hostPath, match->hostName));
    if (!last && !IsDirectory(location.hostPath)) {
      location.condition = HostCondition::kMissingPath;
      return location;
    }
    if (last) {
      location.exists = true;
      location.entry = DescribeEntry(directory, std::move(*match));
    }
  }
  return location;
}

HostCondition MakeDosDirectory(const std::vector<std::string>& components) {
  const HostLocation location = ResolveDosPath(components);
  if (location.condition != HostCondition::kOk) return location.condition;
  if (location.exists || !location.creatable) return HostCondition::kAccessRefused;
  if (mkdir(location.hostPath.c_str(), 0777) != 0) {
    return errno == EEXIST ? HostCondition::kAccessRefused : ConditionOfErrno(errno, true);
  }
  return HostCondition::kOk;
}

HostFile::HostFile(HostFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      regular_(std::exchange(other.regular_, false)),
      identity_(std::exchange(other.identity_, {})) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    regular_ = std::exchange(other.regular_, false);
    identity_ = std::exchange(other.identity_, {});
  }
  return *this;
}

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Opens `path` without waiting for the partner of a named pipe, checks what
// it is, then makes it block as a normal file does. `writing` refuses a
// read-only regular file, which the host would let its super-user write.
HostCondition OpenChecked(const std::string& path, bool writing, int* fd, bool* regular,
                          FileIdentity* identity) {
  const int flags = (writing ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int opened;
  do {
    opened = ::open(path.c_str(), flags);
  } while (opened < 0 && RetryAfter(errno));
  if (opened < 0) return ConditionOfErrno(errno, true);
  struct stat status {};
  HostCondition condition = HostCondition::kOk;
  if (fstat(opened, &status) != 0) {
    condition = ConditionOfErrno(errno, true);
  } else if (S_ISDIR(status.st_mode) ||
             (writing && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0)) {
    condition = HostCondition::kAccessRefused;
  } else if (fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
    condition = ConditionOfErrno(errno, true);
  }
  if (condition != HostCondition::kOk) {
    ::close(opened);
    return condition;
  }
  *fd = opened;
  *regular = S_ISREG(status.st_mode);
  *identity = IdentityOf(status);
  return HostCondition::kOk;
}

}  // namespace

HostCondition HostFile::OpenForReading(const std::string& hostPath) {
  Close();
  return OpenChecked(hostPath, false, &fd_, &regular_, &identity_);
}

HostCondition HostFile::OpenForWriting(const std::string& hostPath) {
  Close();
  return OpenChecked(hostPath, true, &fd_, &regular_, &identity_);
}

HostCondition HostFile::Create(const std::string& hostPath) {
  // Exclusive, so a dangling link is never followed to create its target.
  int fd;
  do {
    fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && RetryAfter(errno));
  if (fd < 0)
    return errno == EEXIST ? HostCondition::kAccessRefused : ConditionOfErrno(errno, true);
  return ::close(fd) == 0 || errno == EINTR ? HostCondition::kOk : ConditionOfErrno(errno, true);
}

HostCondition HostFile::Read(char* buffer, std::size_t size, std::size_t* count) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      *count = static_cast<std::size_t>(n);
      return HostCondition::kOk;
    }
    if (!RetryAfter(errno)) return ConditionOfErrno(errno, true);
  }
}

HostCondition HostFile::Write(const char* buffer, std::size_t size) {
  if (size == 0) return HostCondition::kOk;
  for (;;) {
    const ssize_t n = ::write(fd_, buffer, size);
    if (n >= 0) {
      // A disk that takes only part of a block is full: asking again would
      // only meet the limit (or, under a file-size limit, its signal).
      return static_cast<std::size_t>(n) == size ? HostCondition::kOk : HostCondition::kDiskFull;
    }
    if (!RetryAfter(errno)) return ConditionOfErrno(errno, true);
  }
}

HostCondition HostFile::Truncate() {
  if (!regular_) return HostCondition::kOk;
  while (ftruncate(fd_, 0) != 0) {
    if (!RetryAfter(errno)) return ConditionOfErrno(errno, true);
  }
  return HostCondition::kOk;
}

HostCondition HostFile::SeekToEnd() {
  if (lseek(fd_, 0, SEEK_END) < 0 && errno != ESPIPE) return ConditionOfErrno(errno, true);
  return HostCondition::kOk;
}

HostCondition HostFile::Close() {
  if (fd_ < 0) return HostCondition::kOk;
  const int fd = std::exchange(fd_, -1);
  regular_ = false;
  identity_ = {};
  // After an interrupted close the descriptor is gone all the same.
  if (::close(fd) != 0 && errno != EINTR) return ConditionOfErrno(errno, true);
  return HostCondition::kOk;
}

HostCondition DeleteHostFile(const std::string& hostDirectory, std::string_view hostName) {
  if (unlink(Join(hostDirectory, hostName).c_str()) != 0) return ConditionOfErrno(errno, true);
  return HostCondition::kOk;
}

}  // namespace kal::platform
