#pragma once
// The DOS names of the entries of one host directory: a valid 8.3 name
// upper-cased, or a generated short alias, numbered in the sorted order of
// the host names so that the same directory always gives the same names.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kal::platform {

/// A host entry under its DOS name, as a DosNameTable gives it out.
struct NamedEntry {
  std::string hostName;  ///< the name on the host (UTF-8 bytes as found)
  bool hidden = false;   ///< the host name starts with a dot
  bool operator==(const NamedEntry&) const = default;
};

class HostNames;

/// The entries of one host directory by DOS name (code page 437, upper
/// case), hidden entries included. No two entries share a DOS name. A
/// directory of many entries takes little memory: the names lie one after
/// another in pieces, each entry has a small record of where, and a DOS name
/// that is its host name upper-cased is not stored again. Neither the names
/// nor the records move as the table grows, so it never holds a second copy
/// of them, nor much room to spare.
class DosNameTable {
 public:
  /// An entry as the table gives it out: its DOS name and what it names.
  using value_type = std::pair<std::string, NamedEntry>;

  /// Goes through the entries in the order of their DOS names.
  class const_iterator {
   public:
    value_type operator*() const { return (*table_)[Place()]; }
    const_iterator& operator++();
    bool operator==(const const_iterator&) const = default;

   private:
    friend class DosNameTable;
    const_iterator(const DosNameTable* table, std::size_t settled, std::size_t recent)
        : table_(table), settled_(settled), recent_(recent) {}
    /// The place of the entry it stands at.
    std::size_t Place() const;

    const DosNameTable* table_;
    std::size_t settled_;  ///< how many of the settled records are behind it
    std::size_t recent_;   ///< how many of the recent ones
  };

  std::size_t size() const { return settled_.size() + recent_.size(); }
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, settled_.size(), recent_.size()}; }

  /// The place of the entry named `dosName`, or size() when none is. A place
  /// (below size()) stands for one entry while the table is unchanged; the
  /// places are not in the order of the names.
  std::size_t Find(std::string_view dosName) const;
  bool contains(std::string_view dosName) const { return Find(dosName) != size(); }

  /// The entry at `place`: its DOS name, host name and whether it is hidden.
  std::string DosName(std::size_t place) const;
  std::string_view HostName(std::size_t place) const;
  bool Hidden(std::size_t place) const { return RecordAt(place).hidden; }
  value_type operator[](std::size_t place) const;

  /// The same entries under the same names.
  bool operator==(const DosNameTable& other) const;

 private:
  friend class HostNames;
  friend DosNameTable NameEntries(HostNames hostNames);
  friend bool AddNewEntry(DosNameTable& table, const std::string& hostName);

  /// Bytes in pieces that are filled one after another and never move.
  class Bytes {
   public:
    /// Puts `bytes` (at most 255 of them) behind the others; where they lie.
    uint32_t Append(std::string_view bytes);
    std::string_view View(uint32_t at, std::size_t length) const {
      return std::string_view(pieces_[at / kPiece]).substr(at % kPiece, length);
    }
    /// Where the next bytes would lie.
    std::size_t End() const;

   private:
    static constexpr std::size_t kPiece = 64 * 1024;
    std::vector<std::string> pieces_;  ///< each of at most kPiece bytes
  };

  /// Where one entry's names lie in bytes_.
  struct Record {
    uint32_t hostAt = 0;
    uint32_t dosAt = 0;
    uint8_t hostLength = 0;  ///< host names are at most 255 bytes
    uint8_t dosLength = 0;   ///< 0: the DOS name is the host name with a-z made A-Z
    bool hidden = false;
  };

  /// A record's DOS name as it is stored: bytes, and whether their a-z stand for A-Z.
  struct StoredName {
    std::string_view bytes;
    bool upperCased;
  };
  StoredName StoredDosName(const Record& record) const {
    if (record.dosLength == 0) return {HostNameOf(record), true};
    return {bytes_.View(record.dosAt, record.dosLength), false};
  }
  std::string DosNameOf(const Record& record) const;
  std::string_view HostNameOf(const Record& record) const {
    return bytes_.View(record.hostAt, record.hostLength);
  }
  const Record& RecordAt(std::size_t place) const {
    return place < settled_.size() ? settled_[place] : recent_[place - settled_.size()];
  }
  /// Sets the DOS name of `record`, stored only when it is not its host name upper-cased.
  void SetDosName(Record& record, std::string_view dosName);
  /// Whether there is room for one more entry of `hostLength` bytes.
  bool HasRoomFor(std::size_t hostLength) const;
  /// Adds `record`, whose DOS name no entry has.
  void Insert(const Record& record);

  Bytes bytes_;  ///< the host names and the DOS names stored
  // The records by DOS name: most of them settled, and those added since in
  // a short list of their own, so that an entry added in the middle moves
  // few others. The list is merged into the settled ones once it grows long.
  std::deque<Record> settled_;
  std::vector<Record> recent_;
};

/// The host names of one directory's entries as read (every entry that names
/// a file: no "." or "..", no dangling link), in any order, to be named.
class HostNames {
 public:
  /// Adds one; false, with nothing added, when the table could not hold it.
  bool Add(std::string_view hostName);

 private:
  friend DosNameTable NameEntries(HostNames hostNames);
  DosNameTable table_;  ///< the host names in records without DOS names yet
};

/// Whether `name` is an 8.3 name in either letter case: a base of 1-8 and an
/// extension of 1-3 allowed characters, or a base alone.
bool IsShortName(std::string_view name);

/// Names the entries `hostNames` of one host directory (from a vector,
/// leaving out any that HostNames::Add refuses).
DosNameTable NameEntries(HostNames hostNames);
DosNameTable NameEntries(const std::vector<std::string>& hostNames);

/// Adds the entry `hostName`, new in the directory `table` names, when the
/// table stays what NameEntries would make of the directory with it; false,
/// with the table unchanged, when it must be made anew.
bool AddNewEntry(DosNameTable& table, const std::string& hostName);

}  // namespace kal::platform
