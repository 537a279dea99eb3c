#pragma once
// What the drive's names and lookups ask of the host side of the room.

#include <string>
#include <string_view>

#include "platform/drive/dos_names.h"
#include "platform/drive/drive.h"

namespace kal::platform {

/// The entry `named` of the host directory `directory` with its attributes
/// from its host file; a link is followed, and one whose target went missing
/// since the directory was read is a plain file that cannot be opened.
DosEntry DescribeEntry(const std::string& directory, DosNameTable::value_type named);

/// Whether DescribeEntry is to give the entry's identity (UseEntryIdentities).
bool EntryIdentitiesWanted();

/// The hidden names of replacement files, ".kalmiron-<process>-<n>": the
/// drive makes them, and a later lock on the directory reads the process back
/// to remove those a killed program left (drive_lock_posix.cpp).
inline constexpr std::string_view kReplacementPrefix = ".kalmiron-";
inline std::string ReplacementName(unsigned long long process, unsigned number) {
  return std::string(kReplacementPrefix) + std::to_string(process) + "-" + std::to_string(number);
}

/// Whether `path` is a directory, or a link to one.
bool IsHostDirectory(const std::string& path);

/// Whether the entry `named` of the host directory `directory` is hidden: a
/// name with a leading dot, or where the host has one, the hidden attribute.
bool IsHiddenOnHost(const std::string& directory, const DosNameTable::value_type& named);

}  // namespace kal::platform
