#include "platform/drive/dos_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "platform/drive/short_name.h"
#include "platform/host/cp437.h"
#include "platform/host/host.h"

namespace kal::platform {
namespace {

/// The stem of a generated alias: the base but for "~" and at least one digit.
constexpr std::size_t kAliasStemLimit = kBaseNameLength - 2;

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

/// Whether every byte may stand in a DOS name.
bool AllAllowed(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return IsAllowedByte(static_cast<uint8_t>(c)); });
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
      if (code && IsAllowedByte(*code)) out += static_cast<char>(*code);
      utf8.remove_prefix(step.length);
    } else {
      utf8.remove_prefix(1);
    }
  }
  return UpperCaseLetters(out);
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
          AllowedPrefix(hostName.substr(dot + 1), kExtensionLength)};
}

/// The alias STEM~N.EXT of `parts` with the number N. The stem gives up
/// characters when N has more digits, so the base stays 8 long.
std::string AliasOf(const AliasParts& parts, unsigned number) {
  const std::string digits = std::to_string(number);
  std::string alias =
      parts.stem.substr(0, std::min(parts.stem.size(), kBaseNameLength - 1 - digits.size()));
  alias += '~';
  alias += digits;
  if (!parts.extension.empty()) {
    alias += '.';
    alias += parts.extension;
  }
  return alias;
}

/// The DOS name a visible host entry has of its own: its 8.3 name upper-cased.
std::optional<std::string> OwnDosName(std::string_view hostName) {
  const std::optional<std::string> cp437 = Utf8ToCp437(hostName);
  if (!cp437 || !IsShortName(*cp437)) return std::nullopt;
  return UpperCaseLetters(*cp437);
}

bool IsHidden(std::string_view hostName) { return hostName.starts_with('.'); }

/// A byte of a stored DOS name as the name has it.
uint8_t ByteOf(bool upperCased, char byte) {
  return static_cast<uint8_t>(upperCased ? UpperCaseLetter(byte) : byte);
}

/// The DOS names given so far while a directory is named, as the places of
/// their entries in the table, by the hash of the name (open addressing): a
/// look-up costs no search through the others and no memory of its own.
class TakenNames {
 public:
  /// Room for `most` names of `table`, whose entries keep their places meanwhile.
  TakenNames(const DosNameTable& table, std::size_t most) : table_(table) {
    std::size_t capacity = 16;
    while (capacity < 2 * most) capacity *= 2;
    places_.assign(capacity, kFree);
  }
  bool Contains(std::string_view dosName) const { return places_[SlotOf(dosName)] != kFree; }
  /// Takes the name of the entry at `place`, which is `dosName` and not taken yet.
  void Take(std::size_t place, std::string_view dosName) {
    places_[SlotOf(dosName)] = static_cast<uint32_t>(place);
  }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;

  // The slot that holds `dosName`, or the free one where it would go.
  std::size_t SlotOf(std::string_view dosName) const {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : dosName) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    const std::size_t mask = places_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      if (places_[slot] == kFree || table_.DosName(places_[slot]) == dosName) return slot;
    }
  }

  const DosNameTable& table_;
  std::vector<uint32_t> places_;
};

/// Where the search for a free alias of each stem and extension got to:
/// every alias of them below that number is taken, since names are only
/// ever added while a directory is named. So entries that share a stem take
/// their aliases one after another instead of each trying every number from
/// 1 again. A few hundred of them, by hash: one pushed out starts at 1 again.
class AliasNumbers {
 public:
  /// The first number of `parts` not known to be taken.
  unsigned& Of(const AliasParts& parts) {
    std::string key = parts.stem + '.' + parts.extension;
    const std::size_t hash = std::hash<std::string>{}(key);
    Slot& slot = slots_[hash % slots_.size()];
    if (slot.key != key) slot = {std::move(key), 1};
    return slot.next;
  }

 private:
  struct Slot {
    std::string key;
    unsigned next = 1;
  };
  std::array<Slot, 256> slots_;
};

/// The first alias of `parts` that no entry has.
std::string FreeAlias(const AliasParts& parts, const TakenNames& taken, AliasNumbers& numbers) {
  unsigned& next = numbers.Of(parts);
  for (unsigned number = next;; ++number) {
    std::string alias = AliasOf(parts, number);
    if (!taken.Contains(alias)) {
      next = number + 1;
      return alias;
    }
  }
}

/// The longest DOS name an entry gets, which the table must have room for.
constexpr std::size_t kMostDosNameBytes = 24;

/// A stored name before (-1), equal to (0) or after (1) another, byte by byte
/// as unsigned values, as std::string compares.
template <typename Stored>
int Compare(const Stored& a, const Stored& b) {
  if (!a.upperCased && !b.upperCased) {
    const int order = a.bytes.compare(b.bytes);
    return (order > 0) - (order < 0);
  }
  // Most bytes are alike as stored: the same byte is the same in both names
  // but where one name's a-z stand for A-Z and the other's do not.
  const bool alike = a.upperCased == b.upperCased;
  const std::size_t common = std::min(a.bytes.size(), b.bytes.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char stored = a.bytes[i];
    if (stored == b.bytes[i] && (alike || UpperCaseLetter(stored) == stored)) continue;
    const uint8_t x = ByteOf(a.upperCased, stored);
    const uint8_t y = ByteOf(b.upperCased, b.bytes[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.bytes.size() == b.bytes.size()) return 0;
  return a.bytes.size() < b.bytes.size() ? -1 : 1;
}

/// The first of `records` whose DOS name, as `nameOf` gives it stored, is
/// not before `dosName`.
template <typename Records, typename NameOf>
typename Records::const_iterator LowerBound(const Records& records, std::string_view dosName,
                                            NameOf nameOf) {
  const auto wanted = decltype(nameOf(records.front())){dosName, false};
  return std::partition_point(records.begin(), records.end(),
                              [&](const auto& r) { return Compare(nameOf(r), wanted) < 0; });
}

}  // namespace

bool IsShortName(std::string_view name) {
  // A trailing dot makes no valid name.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kBaseNameLength || !AllAllowed(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kExtensionLength && AllAllowed(extension);
}

uint32_t DosNameTable::Bytes::Append(std::string_view bytes) {
  if (pieces_.empty() || pieces_.back().size() + bytes.size() > kPiece) {
    // A new piece is taken whole; the first grows with what it holds, so a
    // small directory takes little.
    const bool first = pieces_.empty();
    pieces_.emplace_back().reserve(first ? 64 : kPiece);
  }
  std::string& piece = pieces_.back();
  if (piece.size() + bytes.size() > piece.capacity())
    piece.reserve(std::min(kPiece, std::max(2 * piece.capacity(), piece.size() + bytes.size())));
  const auto at = static_cast<uint32_t>((pieces_.size() - 1) * kPiece + piece.size());
  piece += bytes;
  return at;
}

std::size_t DosNameTable::Bytes::End() const {
  return pieces_.empty() ? 0 : (pieces_.size() - 1) * kPiece + pieces_.back().size();
}

void DosNameTable::SetDosName(Record& record, std::string_view dosName) {
  const std::string_view host = HostNameOf(record);
  if (Compare(StoredName{host, true}, StoredName{dosName, false}) == 0) {
    record.dosLength = 0;
    return;
  }
  record.dosAt = bytes_.Append(dosName);
  record.dosLength = static_cast<uint8_t>(dosName.size());
}

bool DosNameTable::HasRoomFor(std::size_t hostLength) const {
  // Each entry may still get a DOS name of its own stored, and each piece
  // leaves less than one name unused at its end: half the places that
  // records can name leave room enough.
  return hostLength <= UINT8_MAX &&
         bytes_.End() + hostLength + (size() + 1) * kMostDosNameBytes <= UINT32_MAX / 2;
}

void DosNameTable::Insert(const Record& record) {
  const auto nameOf = [this](const Record& r) { return StoredDosName(r); };
  recent_.insert(LowerBound(recent_, DosNameOf(record), nameOf), record);
  // Merged once the list holds more than the root of the settled ones: an
  // entry added costs moving about that many records, wherever it goes.
  if (recent_.size() < 64 || recent_.size() * recent_.size() <= settled_.size()) return;
  // From the back, into room made behind the settled records, so that no
  // record is held twice.
  std::size_t settled = settled_.size();
  std::size_t recent = recent_.size();
  settled_.resize(settled + recent);
  for (std::size_t to = settled + recent; recent > 0;) {
    if (settled > 0 &&
        Compare(StoredDosName(settled_[settled - 1]), StoredDosName(recent_[recent - 1])) > 0) {
      settled_[--to] = settled_[--settled];
    } else {
      settled_[--to] = recent_[--recent];
    }
  }
  recent_.clear();
}

std::size_t DosNameTable::Find(std::string_view dosName) const {
  const auto nameOf = [this](const Record& r) { return StoredDosName(r); };
  const StoredName wanted{dosName, false};
  const auto settled = LowerBound(settled_, dosName, nameOf);
  if (settled != settled_.end() && Compare(StoredDosName(*settled), wanted) == 0)
    return static_cast<std::size_t>(settled - settled_.begin());
  const auto recent = LowerBound(recent_, dosName, nameOf);
  if (recent != recent_.end() && Compare(StoredDosName(*recent), wanted) == 0)
    return settled_.size() + static_cast<std::size_t>(recent - recent_.begin());
  return size();
}

std::string DosNameTable::DosNameOf(const Record& record) const {
  const StoredName stored = StoredDosName(record);
  return stored.upperCased ? UpperCaseLetters(stored.bytes) : std::string(stored.bytes);
}

std::string DosNameTable::DosName(std::size_t place) const { return DosNameOf(RecordAt(place)); }

std::string_view DosNameTable::HostName(std::size_t place) const {
  return HostNameOf(RecordAt(place));
}

std::size_t DosNameTable::const_iterator::Place() const {
  const std::deque<Record>& settled = table_->settled_;
  const std::vector<Record>& recent = table_->recent_;
  if (recent_ == recent.size()) return settled_;
  if (settled_ == settled.size() ||
      Compare(table_->StoredDosName(recent[recent_]), table_->StoredDosName(settled[settled_])) < 0)
    return settled.size() + recent_;
  return settled_;
}

DosNameTable::const_iterator& DosNameTable::const_iterator::operator++() {
  if (Place() < table_->settled_.size()) {
    ++settled_;
  } else {
    ++recent_;
  }
  return *this;
}

DosNameTable::value_type DosNameTable::operator[](std::size_t place) const {
  return {DosName(place), NamedEntry{std::string(HostName(place)), Hidden(place)}};
}

bool DosNameTable::operator==(const DosNameTable& other) const {
  if (size() != other.size()) return false;
  for (const_iterator mine = begin(), theirs = other.begin(); mine != end(); ++mine, ++theirs) {
    if (*mine != *theirs) return false;
  }
  return true;
}

bool HostNames::Add(std::string_view hostName) {
  if (!table_.HasRoomFor(hostName.size())) return false;
  DosNameTable::Record record;
  record.hostAt = table_.bytes_.Append(hostName);
  record.hostLength = static_cast<uint8_t>(hostName.size());
  record.hidden = IsHidden(hostName);
  table_.settled_.push_back(record);
  return true;
}

// In sorted order of the host names, visible 8.3 names first, so an alias
// never takes a name that an entry has of its own; then the visible aliases;
// hidden entries are named last, so they never change a visible entry's alias.
DosNameTable NameEntries(HostNames hostNames) {
  DosNameTable table = std::move(hostNames.table_);
  std::deque<DosNameTable::Record>& records = table.settled_;
  std::sort(records.begin(), records.end(), [&](const auto& a, const auto& b) {
    return table.HostNameOf(a) < table.HostNameOf(b);
  });
  TakenNames taken(table, records.size());
  std::vector<bool> unnamed(records.size());
  for (std::size_t place = 0; place < records.size(); ++place) {
    DosNameTable::Record& record = records[place];
    const std::optional<std::string> own =
        record.hidden ? std::nullopt : OwnDosName(table.HostNameOf(record));
    if (own && !taken.Contains(*own)) {
      table.SetDosName(record, *own);
      taken.Take(place, *own);
    } else {
      unnamed[place] = true;
    }
  }
  AliasNumbers numbers;
  for (const bool hidden : {false, true}) {
    for (std::size_t place = 0; place < records.size(); ++place) {
      DosNameTable::Record& record = records[place];
      if (!unnamed[place] || record.hidden != hidden) continue;
      const std::string alias = FreeAlias(AliasPartsOf(table.HostNameOf(record)), taken, numbers);
      table.SetDosName(record, alias);
      taken.Take(place, alias);
    }
  }
  // Where every DOS name is its host name upper-cased (or no name has a-z),
  // the order of the host names is often that of the DOS names already.
  const auto byDosName = [&](const auto& a, const auto& b) {
    return Compare(table.StoredDosName(a), table.StoredDosName(b)) < 0;
  };
  if (!std::is_sorted(records.begin(), records.end(), byDosName))
    std::sort(records.begin(), records.end(), byDosName);
  return table;
}

DosNameTable NameEntries(const std::vector<std::string>& hostNames) {
  HostNames names;
  for (const std::string& hostName : hostNames) names.Add(hostName);
  return NameEntries(std::move(names));
}

// A new visible entry whose own name U no entry has changes no other name:
// no visible entry had U as its own name either (the first of them would
// hold it), so the first round gives every other entry what it had; and each
// alias was the first one free, which it still is, since it is not U and
// every name before it is still taken. Any other new entry can move others.
bool AddNewEntry(DosNameTable& table, const std::string& hostName) {
  if (IsHidden(hostName)) return false;
  const std::optional<std::string> own = OwnDosName(hostName);
  if (!own || table.contains(*own) || !table.HasRoomFor(hostName.size())) return false;
  DosNameTable::Record record;
  record.hostAt = table.bytes_.Append(hostName);
  record.hostLength = static_cast<uint8_t>(hostName.size());
  table.SetDosName(record, *own);
  table.Insert(record);
  return true;
}

}  // namespace kal::platform
