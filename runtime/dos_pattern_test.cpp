/*
 * Tables of cases lay each pattern out with PlacesOf, then match a name against it or turn it back
 * into text.
 */
#include "runtime/dos_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kal {
namespace {

TEST(DosPattern, NamesMatchByTheirPlaces) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  // TXT without a dot is a base with a blank extension, so *.TXT fails on it; X.T?T fails on X.TX
  // because its last T meets a padding blank.
  const std::vector<Case> cases{
      {"*.TXT", "A.TXT", true},         {"*.TXT", "ABCDEFGH.TXT", true},
      {"*.TXT", "A.TX", false},         {"*.TXT", "TXT", false},
      {"A?.TXT", "A.TXT", true},        {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false},     {"*", "README", true},
      {"*", "README.TXT", false},       {"*.*", "README", true},
      {"R*ME.TXT", "README.TXT", true}, {"R*ME.TXT", "RX.TXT", true},
      {"????????.???", "A.B", true},    {"LONGFILENAME.TEXT", "LONGFILE.TEX", true},
      {"X.T?T", "X.TXT", true},         {"X.T?T", "X.TX", false},
      {"ABC", "ABC.D", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(PlacesOf(c.pattern), c.name), c.matches)
        << c.pattern << " against " << c.name;
  }
}

TEST(DosPattern, APatternWithoutWildcardsIsOneName) {
  // ABCDEFGHI.TXTX loses the ninth character of its base and the fourth of its extension when laid
  // out, so the cut name comes back.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"AB.TXT", "AB.TXT"}, {"ABCDEFGHI.TXTX", "ABCDEFGH.TXT"}, {"NOEXT", "NOEXT"}};
  for (const auto& [pattern, name] : cases) {
    EXPECT_EQ(NameOfPlaces(PlacesOf(pattern)), name) << pattern;
  }
}

}  // namespace
}  // namespace kal
