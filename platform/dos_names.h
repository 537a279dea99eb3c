#pragma once
// The DOS names of the entries of one host directory: a valid 8.3 name
// upper-cased, or a generated short alias, numbered in the sorted order of
// the host names so that the same directory always gives the same names.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kal::platform {

/// A host entry under its DOS name, which is its key in a DosNameTable.
struct NamedEntry {
  std::string hostName;  ///< the name on the host (UTF-8 bytes as found)
  bool hidden = false;   ///< the host name starts with a dot
  bool operator==(const NamedEntry&) const = default;
};

/// The entries of one host directory by DOS name (code page 437, upper
/// case), hidden entries included. No two entries share a DOS name.
using DosNameTable = std::map<std::string, NamedEntry, std::less<>>;

/// Whether `name` is an 8.3 name in either letter case: a base of 1-8 and an
/// extension of 1-3 allowed characters, or a base alone.
bool IsShortName(std::string_view name);

/// Names the entries `hostNames` of one host directory (every entry that
/// names a file: no "." or "..", no dangling link), in any order.
DosNameTable NameEntries(std::vector<std::string> hostNames);

/// Adds the entry `hostName`, new in the directory `table` names, when the
/// table stays what NameEntries would make of the directory with it; false,
/// with the table unchanged, when it must be made anew.
bool AddNewEntry(DosNameTable& table, const std::string& hostName);

}  // namespace kal::platform
