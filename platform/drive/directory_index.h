#pragma once
// An index of the DOS names of host directories, so that finding a name does
// not read its directory again while the directory stays unchanged. It keeps
// exact when other processes change a directory: see directory_index_posix.cpp
// and directory_index_win32.cpp for how each host tells, and
// directory_index_host.h for what both keep alike.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/drive/dos_names.h"
#include "platform/host/host.h"

namespace kal::platform {

/// The fewest entries of a directory for which the index starts its event
/// queue; once it runs, every directory used is indexed.
constexpr std::size_t kFewestIndexedEntries = 64;

/// The DOS names of the entries of the host directory `directory`, read
/// afresh; nothing, with the reason in *failure, when it cannot be read.
std::optional<DosNameTable> ReadDosNames(const std::string& directory, HostCondition* failure);

/// How CurrentDosNames is asked. On its own, it takes the changes of the
/// indexed directories first. For a directory on a path being resolved, they
/// were just taken for the whole path (TakeDirectoryChanges), so the lookup
/// sees each directory as it was then, or later; and a name that is no
/// directory (or link to one), or whose status cannot be had, is a missing
/// directory of the path (kMissingPath).
enum class DirectoryLookup { kOwn, kOnPath };

/// The DOS names of the entries of the host directory `directory`, as a fresh
/// read would give them now: from its index while that is exact, else read
/// (and indexed); nullptr, with the reason in *failure, when the directory
/// cannot be read. The table stays as it is while it is held, whatever
/// changes the index meanwhile.
std::shared_ptr<const DosNameTable> CurrentDosNames(const std::string& directory,
                                                    HostCondition* failure,
                                                    DirectoryLookup lookup = DirectoryLookup::kOwn);

/// Takes what other processes changed in the indexed directories so far; a
/// lookup right after an input's open goes on with those taken for the
/// input's lookup instead (directory_index.cpp says when).
void TakeDirectoryChanges();

/// The channels' file system opened the regular file `hostPath` for reading
/// right after their own lookup of it, without a wait.
void NoteOpenedForReading(const std::string& hostPath);

/// The drive did anything else than look up a path or open an input at once:
/// the next lookup takes the changes afresh.
void NoteOtherDriveStep();

/// This process created `hostName`, a regular file or a directory, in the
/// host directory that the path `directory` named, as far as it knows: where
/// the host tells otherwise, the note is not kept.
void NoteCreated(const std::string& directory, const std::string& hostName);

/// The drive root is another open directory from now on (SetDriveRoot).
void NoteNewDriveRoot();

/// Turns the index on (as at start) or off: then every use reads afresh, as
/// where the host cannot tell changes (tests use this).
void UseDirectoryIndex(bool on);

/// How many times this process has read a host directory (for tests).
uint64_t DirectoryReads();

/// How many times a lookup has taken the changes afresh (for tests).
uint64_t DirectoryChangeTakes();

/// How many directories are indexed now (for tests).
std::size_t IndexedDirectories();

}  // namespace kal::platform
