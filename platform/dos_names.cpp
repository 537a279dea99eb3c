#include "platform/dos_names.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/drive.h"

namespace kal::platform {
namespace {

/// The parts of an 8.3 name and of a generated alias.
constexpr std::size_t kBaseLimit = 8;
constexpr std::size_t kExtensionLimit = 3;
constexpr std::size_t kAliasStemLimit = 6;
constexpr std::size_t kAliasExtensionLimit = 3;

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
          AllowedPrefix(hostName.substr(dot + 1), kAliasExtensionLimit)};
}

// The first alias STEM~N.EXT that no entry of `table` has. The stem gives up
// characters when N has more digits, so the base stays 8 long.
std::string FreeAlias(const AliasParts& parts, const DosNameTable& table) {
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
    if (!table.contains(alias)) return alias;
  }
}

/// The DOS name a visible host entry has of its own: its 8.3 name upper-cased.
std::optional<std::string> OwnDosName(std::string_view hostName) {
  const std::optional<std::string> cp437 = Utf8ToCp437(hostName);
  if (!cp437 || !IsShortName(*cp437)) return std::nullopt;
  return UpperCaseLetters(*cp437);
}

bool IsHidden(std::string_view hostName) { return hostName.front() == '.'; }

}  // namespace

bool IsShortName(std::string_view name) {
  // A trailing dot makes no valid name.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kBaseLimit || !AllAllowed(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kExtensionLimit && AllAllowed(extension);
}

// In sorted order of the host names, visible 8.3 names first, so an alias
// never takes a name that an entry has of its own; then the visible aliases;
// hidden entries are named last, so they never change a visible entry's alias.
DosNameTable NameEntries(std::vector<std::string> hostNames) {
  std::sort(hostNames.begin(), hostNames.end());
  DosNameTable table;
  std::vector<std::string*> unnamed;
  for (std::string& hostName : hostNames) {
    const std::optional<std::string> own = IsHidden(hostName) ? std::nullopt : OwnDosName(hostName);
    if (own && !table.contains(*own)) {
      table.emplace(*own, NamedEntry{std::move(hostName), false});
    } else {
      unnamed.push_back(&hostName);
    }
  }
  for (const bool hidden : {false, true}) {
    for (std::string* hostName : unnamed) {
      if (IsHidden(*hostName) != hidden) continue;
      std::string alias = FreeAlias(AliasPartsOf(*hostName), table);
      table.emplace(std::move(alias), NamedEntry{std::move(*hostName), hidden});
    }
  }
  return table;
}

// A new visible entry whose own name U no entry has changes no other name:
// no visible entry had U as its own name either (the first of them would
// hold it), so the first round gives every other entry what it had; and each
// alias was the first one free, which it still is, since it is not U and
// every name before it is still taken. Any other new entry can move others.
bool AddNewEntry(DosNameTable& table, const std::string& hostName) {
  if (IsHidden(hostName)) return false;
  std::optional<std::string> own = OwnDosName(hostName);
  if (!own || table.contains(*own)) return false;
  table.emplace(std::move(*own), NamedEntry{hostName, false});
  return true;
}

}  // namespace kal::platform
