#include "runtime/dos_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/file_name.h"

namespace kal {
namespace {

TEST(DosPattern, NamesMatchByTheirPlaces) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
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
  struct Case {
    std::string pattern;
    bool wildcard;
    std::string name;  ///< for a pattern without wildcard
  };
  const std::vector<Case> cases{
      {"AB.TXT", false, "AB.TXT"}, {"ABCDEFGHI.TXTX", false, "ABCDEFGH.TXT"},
      {"NOEXT", false, "NOEXT"},   {"A?.TXT", true, ""},
      {"*.TXT", true, ""},         {"A.*", true, ""},
  };
  for (const Case& c : cases) {
    const NamePlaces places = PlacesOf(c.pattern);
    EXPECT_EQ(MakeDosPath(c.pattern, NameUse::kPattern).target == PathTarget::kPattern, c.wildcard)
        << c.pattern;
    if (!c.wildcard) {
      EXPECT_EQ(NameOfPlaces(places), c.name) << c.pattern;
    }
  }
}

}  // namespace
}  // namespace kal
