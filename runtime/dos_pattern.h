#pragma once
// DOS name patterns: a name laid out in the 8 + 3 places of a directory entry,
// where `?` in a pattern matches any character and `*` fills the rest of its part
// with `?`.

#include <array>
#include <string>
#include <string_view>

#include "runtime/file_name.h"

namespace kal {

/// A name in the places of a directory entry, base then extension, each part
/// padded with blanks.
using NamePlaces = std::array<char, kBaseNameLength + kExtensionLength>;

/// `name` (a DOS name or a pattern) in its places; a `*` fills the rest of its
/// part with `?`, characters beyond a part's places are left out.
NamePlaces PlacesOf(std::string_view name);

/// The DOS name whose places are `places` (a pattern without `?`): each part
/// without its padding blanks ("AB      TXT" is AB.TXT).
std::string NameOfPlaces(const NamePlaces& places);

/// Whether the DOS name `dosName` matches `pattern`. A `?` matches any
/// character, the padding blank of a short name included, so "A?.TXT" matches
/// A.TXT as well as AB.TXT.
bool MatchesPattern(const NamePlaces& pattern, std::string_view dosName);

}  // namespace kal
