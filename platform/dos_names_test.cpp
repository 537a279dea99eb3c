#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kal::platform {
namespace {

const std::vector<std::string> kMixed = {"readme.txt", "long name 1.txt", "long name 2.txt",
                                         "ABC.TXT",    "abc.txt",         ".hidden"};

// AddNewEntry gives exactly what naming the whole directory anew gives, or
// refuses and leaves the table alone; it takes the common case, a new 8.3
// name that no entry has.
TEST(DosNames, ANewEntryIsAddedOnlyWhereNoOtherNameMoves) {
  struct Case {
    std::vector<std::string> directory;
    std::string hostName;
    bool added;
  };
  const std::vector<Case> cases = {
      {{}, "NEW.TXT", true},
      {kMixed, "NEW.TXT", true},
      {kMixed, "new.txt", true},            // its own name in either case
      {kMixed, "\xC3\xA4rger.txt", true},   // code page 437 has the character
      {kMixed, "LONGNA~3.TXT", true},       // an alias form nobody has
      {kMixed, "README.TXT", false},        // readme.txt has it
      {kMixed, "LONGNA~1.TXT", false},      // an alias of another entry
      {kMixed, "ABC~1.TXT", false},         // abc.txt's alias
      {kMixed, "HIDDEN~1", false},          // the alias of a hidden entry, which moves
      {kMixed, "long name 3.txt", false},   // gets an alias
      {kMixed, ".new", false},              // hidden
      {kMixed, "\xE6\x97\xA5.txt", false},  // no code page 437 code: an alias
      {{"LONGNA~1.TXT", "long name.txt"}, "LONGNA~2.TXT", false},
      {{"verylong1.txt", "verylong2.txt", "verylong3.txt", "verylong4.txt", "verylong5.txt",
        "verylong6.txt", "verylong7.txt", "verylong8.txt", "verylong9.txt"},
       "VERYL~10.TXT",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostName);
    const DosNameTable before = NameEntries(c.directory);
    std::vector<std::string> withIt = c.directory;
    withIt.push_back(c.hostName);
    const DosNameTable anew = NameEntries(withIt);
    DosNameTable table = before;
    EXPECT_EQ(AddNewEntry(table, c.hostName), c.added);
    EXPECT_EQ(table, c.added ? anew : before);
  }
}

}  // namespace
}  // namespace kal::platform
