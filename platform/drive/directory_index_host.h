#pragma once
// What the hosts' directory indexes keep alike (directory_index.cpp); the
// host calls are in directory_index_posix.cpp and directory_index_win32.cpp,
// each with the account of when its index is exact.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive/directory_index.h"
#include "platform/drive/dos_names.h"
#include "platform/host/host.h"

namespace kal::platform {

/// The most directories indexed at once; the least recently used goes first.
constexpr std::size_t kMostDirectories = 16;

/// A link of a directory, and whether it led nowhere when last looked at.
struct LinkState {
  std::string hostName;
  bool dangling = false;
};

/// A host directory as read: the entries that name a file, and its links.
struct DirectoryContents {
  HostNames hostNames;           ///< no "." or "..", no dangling link
  std::vector<LinkState> links;  ///< every link, dangling or not
};

/// Whether a link of the host directory `directory` leads somewhere now that
/// did not, or the other way, as `leadsNowhere` (of a link's host path) tells.
/// A link can start or stop dangling without a change in its own directory,
/// so each use of an index looks at its links again.
bool LinksChanged(const std::string& directory, const std::vector<LinkState>& links,
                  const std::function<bool(const std::string&)>& leadsNowhere);

/// Adds the program's own new entry `hostName` to an index's `names`, where
/// no caller holds them and no other name changes with it; false when they
/// must be read again instead.
bool AddOwnEntry(const std::shared_ptr<DosNameTable>& names, const std::string& hostName);

/// The names of `directory` read afresh, as where nothing is indexed: for a
/// directory on a path, one that is none is a missing directory of the path.
std::shared_ptr<const DosNameTable> ReadAfresh(const std::string& directory, DirectoryLookup lookup,
                                               HostCondition* failure);

/// The host's part of TakeDirectoryChanges, as a lookup starts: `afresh`, it
/// takes what other processes changed in the indexed directories so far;
/// else the lookup goes on with those taken for the one before, and with
/// whatever the host had with them (directory_index.cpp says when).
void StartLookup(bool afresh);

/// A lookup of a path has come to the host directory `directory`.
void NoteLookedUp(const std::string& directory);

/// The directory that the lookup under way came to last; empty before its
/// first.
const std::string& DirectoryLookedUpLast();

/// Whether a lookup is under way on the changes taken for it or for the one
/// before, with no other drive step since they were taken.
bool LookupUnderWay();

/// The directory of `directories` that gives way to a new one (the least
/// recently used, by its `lastUse`), or nullptr while there is room.
template <typename Directory>
const Directory* GivingWay(const std::vector<std::unique_ptr<Directory>>& directories) {
  if (directories.size() < kMostDirectories) return nullptr;
  return std::min_element(directories.begin(), directories.end(),
                          [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; })
      ->get();
}

}  // namespace kal::platform
