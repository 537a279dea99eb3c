/*
 * A name and a pattern are laid out in the same fixed places, padded with blanks, so matching is
 * one comparison place by place, without backtracking.
 */
#include "runtime/dos_pattern.h"

#include <algorithm>

namespace kal {
namespace {

/// Puts one part of a name into its `width` places.
void FillPlaces(char* places, std::size_t width, std::string_view part) {
  for (std::size_t i = 0; i < part.size() && i < width; ++i) {
    if (part[i] == '*') {
      // Whatever follows the star in its part is dropped: the base of R*ME.TXT becomes R and seven
      // question marks, so RX.TXT matches it too.
      std::fill(places + i, places + width, '?');
      return;
    }
    places[i] = part[i];
  }
}

}  // namespace

NamePlaces PlacesOf(std::string_view name) {
  NamePlaces places;
  places.fill(' ');
  const std::size_t dot = name.find('.');
  FillPlaces(places.data(), kBaseNameLength, name.substr(0, dot));
  if (dot != std::string_view::npos)
    FillPlaces(places.data() + kBaseNameLength, kExtensionLength, name.substr(dot + 1));
  return places;
}

std::string NameOfPlaces(const NamePlaces& places) {
  const auto trimmed = [&](std::size_t from, std::size_t width) {
    std::string_view part(places.data() + from, width);
    // For a part of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the part
    // comes out empty.
    return part.substr(0, part.find_last_not_of(' ') + 1);
  };
  std::string name(trimmed(0, kBaseNameLength));
  const std::string_view extension = trimmed(kBaseNameLength, kExtensionLength);
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  return name;
}

bool MatchesPattern(const NamePlaces& pattern, std::string_view dosName) {
  const NamePlaces name = PlacesOf(dosName);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

}  // namespace kal
