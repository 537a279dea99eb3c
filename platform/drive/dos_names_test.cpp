#include "platform/drive/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/host.h"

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

// Entries added one by one, however many and in whatever order, leave the
// table that naming them all at once gives, and each is found by its name.
TEST(DosNames, ManyNewEntriesLeaveWhatNamingThemAllGives) {
  std::vector<std::string> directory = kMixed;
  DosNameTable table = NameEntries(directory);
  for (int i = 0; i < 3000; ++i) {
    // Scattered over the names there are, in both letter cases.
    const std::string number = std::to_string(i * 7919 % 3000);
    const std::string name = i % 3 == 0 ? "f" + number + ".txt" : "F" + number + ".TXT";
    ASSERT_TRUE(AddNewEntry(table, name)) << name;
    directory.push_back(name);
    if (i % 250 == 0 || i == 2999) {
      SCOPED_TRACE(i);
      EXPECT_EQ(table, NameEntries(directory));
    }
  }
  for (std::size_t i = kMixed.size(); i < directory.size(); ++i) {
    const std::size_t place = table.Find(UpperCaseLetters(directory[i]));
    ASSERT_NE(place, table.size()) << directory[i];
    EXPECT_EQ(table.HostName(place), directory[i]);
  }
}

}  // namespace
}  // namespace kal::platform
