#include "runtime/file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kal {
namespace {

struct NameCase {
  std::string name;
  bool wildcards;
  uint16_t error;
  std::string text;  // the full name when there is no error
};

TEST(MakeDosPathTest, NamesBecomeFullNames) {
  const std::vector<NameCase> cases = {
      {"c:\\tmp\\dirlist.tmp", false, 0, "C:\\TMP\\DIRLIST.TMP"},
      {"C:\\tmp\\ANSI\\readme.txt", false, 0, "C:\\TMP\\ANSI\\README.TXT"},
      {"c:/tmp/x.txt", false, 0, "C:\\TMP\\X.TXT"},
      // The current directory is the root, with or without the drive.
      {"tmp\\x.txt", false, 0, "C:\\TMP\\X.TXT"},
      {"c:tmp\\x.txt", false, 0, "C:\\TMP\\X.TXT"},
      {"\\tmp\\x.txt", false, 0, "C:\\TMP\\X.TXT"},
      {"c:", false, 0, "C:\\"},
      {"c:\\", false, 0, "C:\\"},
      // "." and ".." are resolved.
      {"c:\\tmp\\.\\ansi\\..\\x.txt", false, 0, "C:\\TMP\\X.TXT"},
      {"c:\\tmp\\..", false, 0, "C:\\"},
      {".\\x", false, 0, "C:\\X"},
      // Only a-z change; code page 437 letters stay as they are.
      {"c:\\\x84rger.txt", false, 0, "C:\\\x84RGER.TXT"},
      {"c:\\a~1!#$%.&'(", false, 0, "C:\\A~1!#$%.&'("},
      // A base beyond 8 or an extension beyond 3 characters is cut short.
      {"c:\\tmp\\verylongname.text", false, 0, "C:\\TMP\\VERYLONG.TEX"},
      {"c:\\directory\\x", false, 0, "C:\\DIRECTOR\\X"},
      {"c:\\name.", false, 0, "C:\\NAME"},
      // Wildcards only where they are allowed, and only in the last component.
      {"c:\\tmp\\*.tmp", true, 0, "C:\\TMP\\*.TMP"},
      {"c:\\tmp\\a?.*", true, 0, "C:\\TMP\\A?.*"},
      {"c:\\tmp\\*.tmp", false, 64, ""},
      {"c:\\tmp\\a?", false, 64, ""},
      {"c:\\*\\x.tmp", true, 64, ""},
      // Refused bytes.
      {"c:\\tmp\\a+b", false, 64, ""},
      {"c:\\tmp\\a,b", false, 64, ""},
      {"c:\\tmp\\a:b", false, 64, ""},
      {"c:\\tmp\\a;b", false, 64, ""},
      {"c:\\tmp\\a<b", false, 64, ""},
      {"c:\\tmp\\a=b", false, 64, ""},
      {"c:\\tmp\\a>b", false, 64, ""},
      {"c:\\tmp\\a[b", false, 64, ""},
      {"c:\\tmp\\a]b", false, 64, ""},
      {"c:\\tmp\\a|b", false, 64, ""},
      {"c:\\tmp\\a\"b", false, 64, ""},
      {std::string("c:\\tmp\\a\0b", 10), false, 64, ""},
      {"c:\\tmp\\a\x1F"
       "b",
       false, 64, ""},
      // Dots and empty components.
      {"c:\\..", false, 64, ""},
      {"c:\\tmp\\..\\..\\x", false, 64, ""},
      {"c:\\tmp\\.x", false, 64, ""},
      {"c:\\tmp\\...", false, 64, ""},
      {"c:\\tmp\\a.b.c", false, 64, ""},
      {"c:\\tmp\\\\x", false, 64, ""},
      {"c:\\tmp\\", false, 64, ""},
      // Only drive C: exists.
      {"d:\\tmp\\x.txt", false, 68, ""},
      {"a:x.txt", false, 68, ""},
      {"d:a+b", false, 68, ""},
  };
  for (const NameCase& c : cases) {
    const DosPath path = MakeDosPath(c.name, c.wildcards ? NameUse::kPattern : NameUse::kFile);
    EXPECT_EQ(RefusalError(path), c.error) << c.name;
    EXPECT_EQ(path.text, c.text) << c.name;
  }
}

TEST(MakeDosPathTest, ComponentsLieBelowTheRoot) {
  EXPECT_EQ(MakeDosPath("c:\\tmp\\ansi\\x.txt", NameUse::kFile).components,
            (std::vector<std::string>{"TMP", "ANSI", "X.TXT"}));
  EXPECT_TRUE(MakeDosPath("c:\\", NameUse::kFile).components.empty());
  EXPECT_TRUE(MakeDosPath("c:\\tmp\\a+b", NameUse::kFile).components.empty());
}

TEST(MakeDosPathTest, FullNamesHaveAtMost129Characters) {
  // "C:\" and 15 components of 7 characters with their separators: 3 + 15 * 8 - 1 = 122.
  std::string name = "c:";
  for (int i = 0; i < 15; ++i) name += "\\abcdefg";
  ASSERT_EQ(MakeDosPath(name, NameUse::kFile).text.size(), 122u);
  EXPECT_EQ(MakeDosPath(name + "\\abcdef", NameUse::kFile).text.size(), 129u);
  EXPECT_EQ(RefusalError(MakeDosPath(name + "\\abcdefg", NameUse::kFile)), 64);
  // The limit holds for the full name, after "." and ".." are gone.
  EXPECT_EQ(RefusalError(MakeDosPath(name + "\\abcdefg\\..", NameUse::kFile)), 0);
}

// What a path names is told once, by the parse: a device only where a
// channel's name may be one, a pattern only where wildcards are allowed.
TEST(MakeDosPathTest, APathSaysWhatItNames) {
  struct TargetCase {
    std::string name;
    NameUse use;
    PathTarget target;
  };
  const std::vector<TargetCase> cases = {
      {"c:\\", NameUse::kChannel, PathTarget::kRoot},
      {"c:\\tmp\\..", NameUse::kFile, PathTarget::kRoot},
      {"c:\\tmp\\x.txt", NameUse::kChannel, PathTarget::kEntry},
      {"c:\\tmp\\x.tmp", NameUse::kPattern, PathTarget::kEntry},
      {"c:\\tmp\\*.tmp", NameUse::kPattern, PathTarget::kPattern},
      {"ABCDEFGHI.TXTX", NameUse::kPattern, PathTarget::kEntry},
      {"A?.TXT", NameUse::kPattern, PathTarget::kPattern},
      {"A.*", NameUse::kPattern, PathTarget::kPattern},
      {"lpt1:", NameUse::kChannel, PathTarget::kDevice},
      {"Kybd:x", NameUse::kChannel, PathTarget::kDevice},
      {"lpt1:", NameUse::kFile, PathTarget::kBadName},
      {"lpt1:", NameUse::kPattern, PathTarget::kBadName},
      {"lpt4:", NameUse::kChannel, PathTarget::kBadName},
      {"d:x", NameUse::kChannel, PathTarget::kOtherDrive},
  };
  for (const TargetCase& c : cases) {
    const DosPath path = MakeDosPath(c.name, c.use);
    EXPECT_EQ(path.target, c.target) << c.name;
    EXPECT_EQ(path.text.empty(), path.Refused() || path.target == PathTarget::kDevice) << c.name;
  }
}

TEST(MakeDosPathTest, TheParentOfAPathHoldsItsLastComponent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"c:\\tmp\\ansi\\x.txt", "C:\\TMP\\ANSI"},
      {"c:\\tmp\\*.tmp", "C:\\TMP"},
      {"x.txt", "C:\\"},
  };
  for (const auto& [name, parentText] : cases) {
    const DosPath parent = ParentOf(MakeDosPath(name, NameUse::kPattern));
    EXPECT_EQ(parent.text, parentText) << name;
    const DosPath parsed = MakeDosPath(parentText, NameUse::kFile);
    EXPECT_EQ(parent.target, parsed.target) << name;
    EXPECT_EQ(parent.components, parsed.components) << name;
  }
}

}  // namespace
}  // namespace kal
