#pragma once
// Drive C: as a host directory. Host entries are seen under DOS names: a valid
// 8.3 name upper-cased, or a generated short alias; dot-entries are hidden.
// Nothing outside the drive root can be named.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"

namespace kal::platform {

/// Sets the drive root: KALMIRON_DRIVE_C, or the default under XDG_DATA_HOME
/// (created with its TMP directory when it does not exist yet), and opens it.
/// KALMIRON_DRIVE_C is then set to the open root as this process holds it
/// (ChildDriveRoot), so a child started later works on the same directory,
/// whatever has become of its path.
/// Returns false with a message in `problem` when there is no usable root.
/// A file-size limit is a full disk from then on (IgnoreFileSizeSignal).
bool StartDrive(std::string* problem);

/// Points drive C: at `hostDirectory` (tests, and StartDrive itself) and opens
/// it: every host path below it is resolved from the open directory from now
/// on, so moving or replacing its path does not move the drive.
void SetDriveRoot(std::string hostDirectory);

/// The host directory that is the root of drive C:, by the path it had when
/// it was opened (for messages).
const std::string& DriveRoot();

/// A path that reaches the open drive root from a child of this process while
/// this process runs (its descriptor under /proc); DriveRoot when there is none.
const std::string& ChildDriveRoot();

/// The bytes free for the user on the disk that holds `hostDirectory`; 0
/// when the host cannot tell.
uint64_t FreeBytes(const std::string& hostDirectory);

/// One entry of a host directory, as DOS sees it.
struct DosEntry {
  std::string dosName;   ///< code page 437, upper case, 8.3 ("README.TXT", "LONGFI~1.TXT")
  std::string hostName;  ///< the name on the host (UTF-8 bytes as found)
  bool directory = false;
  bool readOnly = false;  ///< a regular file without the owner's write bit
  bool hidden = false;    ///< the host name starts with a dot
  uint64_t size = 0;
  std::time_t modified = 0;
  FileIdentity identity;  ///< of the file a symbolic link leads to
};

/// Whether entries come with their identity (on, as at start). A process
/// that compares no entry with a file it has open (the interpreter) turns it
/// off: on Windows the identity costs an open and a look-up of the volume
/// for each entry. Off, an entry's identity is unknown (0) on such a host.
void UseEntryIdentities(bool on);

/// Whether `name` (code page 437) is a DOS name a host entry can have as its
/// own: an 8.3 name of allowed characters, upper case.
bool IsDosName(std::string_view name);

/// Chooses entries by their DOS name and whether they are hidden, before
/// their attributes are looked up.
using EntrySelector = std::function<bool(std::string_view dosName, bool hidden)>;
/// Is given one entry at a time; false stops the walk.
using EntryVisitor = std::function<bool(const DosEntry& entry)>;

/// Gives `visit` each entry of the host directory `hostDirectory` that
/// `select` takes, sorted by DOS name, with its attributes looked up just
/// then, until `visit` returns false; so a directory of any size is gone
/// through in the memory of its names. A symbolic link shows the attributes
/// of its target; a dangling one is left out, here and in ResolveDosPath,
/// since it names no file. The names come from the directory's index while
/// it is exact (platform/drive/directory_index.h) and stay those the directory had
/// when the walk began, so `visit` may delete the entry it is given. False,
/// with the reason in *failure and no entry visited, when the directory
/// cannot be read.
bool VisitDosEntries(const std::string& hostDirectory, const EntrySelector& select,
                     const EntryVisitor& visit, HostCondition* failure);

/// Every entry of the host directory `hostDirectory` as VisitDosEntries
/// gives them, hidden ones included and marked.
std::optional<std::vector<DosEntry>> ListDosEntries(const std::string& hostDirectory,
                                                    HostCondition* failure);

/// Where a full DOS name lies on the host.
struct HostLocation {
  HostCondition condition =
      HostCondition::kOk;  ///< kMissingPath when a directory of the path is missing
  std::string hostPath;    ///< the existing entry, or where a new one of the last component goes
  /// With kMissingPath, where the first directory of the path that its
  /// parent does not hold would be; empty when the path failed otherwise.
  std::string missingDirectory;
  std::optional<DosEntry> entry;  ///< the existing (not hidden) entry that the last component names
  /// Not existing, but a new entry may be created at hostPath: the last
  /// component is a DOS name (one with a blank, say, could never be named again).
  bool creatable = false;

  bool exists() const { return entry.has_value(); }
};

/// What ResolveDosPath tells of an existing last entry: its attributes
/// looked up, or its names alone.
enum class EntryFacts { kAttributes, kNames };

/// Resolves the upper-case components of a full name below the root (as from
/// MakeDosPath) by matching DOS names, directory by directory (from their
/// index, as ListDosEntries). No components name the root itself: existing,
/// a directory.
HostLocation ResolveDosPath(const std::vector<std::string>& components,
                            EntryFacts facts = EntryFacts::kAttributes);

/// Creates the directory at a place already resolved (ResolveDosPath), with
/// nothing looked up again: the resolution's failure is returned; an
/// existing entry there, or a name that cannot be created, is a refused
/// access.
HostCondition MakeDosDirectory(const HostLocation& location);

/// An open host file under a channel or a redirection.
class HostFile {
 public:
  HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&& other) noexcept;
  ~HostFile();

  /// Opens an existing file for reading; a directory is a refused access.
  /// A named pipe is read as a reader reads one: the open waits for its
  /// writer (a stop signal ends the wait). An open for writing never waits
  /// for a reader.
  HostFailure OpenForReading(const std::string& hostPath);
  /// Opens an existing file for writing; a directory or a read-only file
  /// (also through a link) is a refused access. A plain file of one name is
  /// written in place with its bytes kept (POSIX); it never writes through a
  /// link or into a special file: a name that is a symbolic link, a file with
  /// another hard link or no regular file is given a new empty regular file
  /// instead, and every other name keeps its bytes.
  /// On POSIX, where the file system allows it, that file is made without a
  /// name and given this one at once; what a killed program leaves of it
  /// under a hidden name, the next lock on the directory removes
  /// (drive_lock.h). On Windows, which shows some links as plain files,
  /// every name is given a new file.
  HostFailure OpenForWriting(const std::string& hostPath);
  /// Opens a copy of standard input or standard output: closing it leaves
  /// the stream open, and it is never cut, as its file is the caller's.
  HostCondition OpenStream(StandardStream stream);
  /// Creates a new empty file (no attributes) and keeps it open for
  /// writing; an entry of that name is a refused access. A dangling link
  /// names no file: it is replaced as OpenForWriting replaces a link.
  HostFailure OpenNew(const std::string& hostPath);

  // Interrupted calls are retried unless a stop signal is pending: then the
  // call fails (kOtherFailure), so a stop is never held up by a slow device.

  /// Reads up to `size` bytes; sets *count (0 at the end of the file).
  HostCondition Read(char* buffer, std::size_t size, std::size_t* count);
  /// Writes the `size` bytes in one host write. One that takes fewer is
  /// kDiskFull at once, with the bytes it took left in the file. A failure
  /// carries the host's code, so a closed pipe is told (IsClosedPipe).
  HostFailure Write(const char* buffer, std::size_t size);
  /// Cuts the file to length 0 (a device or pipe has no length to cut).
  HostCondition Truncate();
  /// Sets the file position to the end of the file (nothing for a pipe).
  HostCondition SeekToEnd();
  /// Closes the file.
  HostCondition Close();
  bool IsOpen() const { return handle_ != -1; }
  /// A regular file, which has a length and a position.
  bool IsRegular() const { return regular_; }
  /// The open file's identity (of a new file, and on Windows of every file
  /// but a stream, looked up when first asked for: most are never compared
  /// with another); all zero when the host cannot tell it.
  const FileIdentity& Identity() const;

 private:
  /// Makes the open `handle` this file; `regular` when it is a regular file,
  /// of `length` bytes then. Without an `identity`, it is looked up through
  /// the handle when first asked for.
  HostCondition Keep(std::intptr_t handle, bool regular, std::optional<FileIdentity> identity,
                     uint64_t length);
  /// Notes a read that asked for `asked` bytes and got `got`.
  void NoteRead(std::size_t asked, std::size_t got);
  /// Opens `hostPath` as it is and checks what it is.
  HostFailure OpenChecked(const std::string& hostPath, bool writing);

  std::intptr_t handle_ = -1;  ///< the host's descriptor or handle; -1 when closed
  bool regular_ = false;       ///< a regular file, which has a length and a position
  mutable FileIdentity identity_;
  mutable bool identityUnknown_ = false;  ///< identity_ is still to be looked up
  /// What a regular file has been through this one since it was opened.
  struct Use {
    /// Every byte was written through this one from the start (the file was
    /// made new, or cut): the position is the end.
    bool ownBytes = false;
    bool empty = false;  ///< made new or cut, and nothing written since

    uint64_t lengthAtOpen = 0;
    uint64_t bytesRead = 0;
    /// A read fell short once the length at the open was reached: the end,
    /// which another read would only confirm.
    bool endSeen = false;
  };
  Use use_;
};

/// Deletes the entry `hostName` of the host directory `hostDirectory`: the
/// name, never what a link leads to.
HostCondition DeleteHostFile(const std::string& hostDirectory, std::string_view hostName);

}  // namespace kal::platform
