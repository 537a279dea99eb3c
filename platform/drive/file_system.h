#pragma once
// The host's file system as the text channels and the bundled interpreter
// reach it: DOS paths resolved, directories listed and made, files opened,
// read, written, cut, positioned, closed, created and deleted, the free space
// told. Abstract, and handed to each user of it, so that a test can give one
// that keeps files in memory and fails on demand. The host's is the drive
// layer (platform/drive/drive.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive/dos_path.h"
#include "platform/drive/drive.h"

namespace kal::platform {

/// An open host file. Closed, if it still is open, when it goes.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  /// Reads up to `size` bytes; sets *count (0 at the end of the file).
  virtual HostCondition Read(char* buffer, std::size_t size, std::size_t* count) = 0;
  /// Writes the `size` bytes in one host write; one that takes fewer is
  /// kDiskFull, with the bytes it took left in the file. A failure carries
  /// the host's code (0 for the short write).
  virtual HostFailure Write(const char* buffer, std::size_t size) = 0;
  /// Cuts the file to length 0.
  virtual HostCondition Truncate() = 0;
  /// Sets the file position to the end of the file.
  virtual HostCondition SeekToEnd() = 0;
  /// Closes the file.
  virtual HostCondition Close() = 0;
  /// Which host file it is.
  virtual const FileIdentity& Identity() const = 0;
};

/// How a file is opened: an existing one for reading or writing, or a new
/// one, created for writing.
enum class Access { kRead, kWrite, kCreate };

/// The files of drive C:.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Where the place `path` names lies (the root or an entry; the caller has
  /// turned away a refused name, a device and a pattern), looked up once
  /// (ResolveDosPath): the location is then opened, listed or made, and an
  /// existing last entry comes with what `facts` asks of it.
  virtual HostLocation Resolve(const DosPath& path, EntryFacts facts) = 0;
  /// The entries of a host directory with their DOS names (ListDosEntries).
  virtual std::optional<std::vector<DosEntry>> List(const std::string& hostDirectory,
                                                    HostCondition* failure) = 0;
  /// The entries of a host directory that `select` takes, one at a time
  /// (VisitDosEntries); `visit` may delete the entry it is given. Unless a
  /// file system has a way of its own, they are those of List.
  virtual bool Visit(const std::string& hostDirectory, const EntrySelector& select,
                     const EntryVisitor& visit, HostCondition* failure);
  /// Opens an existing file without changing it; a directory, and for
  /// writing a read-only file, is a refused access. kCreate makes a new empty
  /// file (no attributes) instead and opens it for writing, in one step
  /// where the host can, and the file made is the one handed back, never
  /// opened again by its name: an entry that is there already is a refused
  /// access (a dangling link names none, and is replaced). nullptr with the
  /// failure and its host code in *failure.
  virtual std::unique_ptr<OpenFile> Open(const std::string& hostPath, Access access,
                                         HostFailure* failure) = 0;
  /// Deletes the entry `hostName` of the host directory `hostDirectory`.
  virtual HostCondition Delete(const std::string& hostDirectory, const std::string& hostName) = 0;
  /// Creates the directory at `where`, as Resolve gave it (MakeDosDirectory).
  virtual HostCondition MakeDirectory(const HostLocation& where) = 0;
  /// The bytes free on the disk that holds `hostDirectory`; 0 when unknown.
  virtual uint64_t FreeBytes(const std::string& hostDirectory) = 0;
};

/// Opens the host file at `hostPath` (any host path, not one of drive C:)
/// for reading; nullptr with the failure and its host code in *failure.
std::unique_ptr<OpenFile> OpenHostFileForReading(const std::string& hostPath, HostFailure* failure);

/// Standard input or standard output as an open file; closing it leaves the
/// stream open. Nothing is cut and no position is moved.
std::unique_ptr<OpenFile> OpenStandardStream(StandardStream stream, HostCondition* failure);

/// The host's file system, drive C: as the drive layer shows it.
FileSystem& HostFileSystem();

}  // namespace kal::platform
