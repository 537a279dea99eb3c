#include "platform/drive/drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <utility>

#include "tests/test_support.h"

namespace kal::platform {
namespace {

namespace fs = std::filesystem;
using testing::EnvironmentEntry;
using testing::ReadHostFile;
using testing::TempDirectory;
using testing::TempDrive;
using testing::WriteHostFile;

// GoogleTest builds a new fixture for each test, so no test finds the files of another. The drive
// has its TMP directory from the start: the tests create entries below TMP without making it
// first.
class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDriveRoot(drive_.Root()); }

  TempDrive drive_;
};

TEST_F(DriveTest, HostNamesGetDosNames) {
  struct Case {
    std::vector<std::string> hostNames;
    std::map<std::string, std::string> dosNames;  // of the host names that matter
  };
  // An alias keeps up to six characters of the stem, then a tilde and a number, then up to three
  // characters after the last dot: "longfilename.text" becomes LONGFI~1.TEX. The sort goes by
  // bytes, so "verylong10.txt" comes before "verylong2.txt", as '.' and the digits compare in that
  // order after "verylong1". That makes "verylong9.txt" the tenth name, and its stem gives up one
  // more character, VERYL~10, to stay within eight. By the same order "ABC.TXT" precedes "Abc.Txt"
  // and "abc.txt".
  const std::vector<Case> cases = {
      // 8.3 names in any letter case, and the code page's upper half.
      {{"readme.txt", "Makefile", "A", "x_1-(2).$$$", "\xC3\xA4rger.txt"},
       {{"readme.txt", "README.TXT"},
        {"Makefile", "MAKEFILE"},
        {"A", "A"},
        {"x_1-(2).$$$", "X_1-(2).$$$"},
        {"\xC3\xA4rger.txt", "\x84RGER.TXT"}}},
      // Too long, blanks, several dots, signs DOS names cannot hold, a
      // trailing dot, characters outside the code page, bytes that are no UTF-8.
      {{"longfilename.text", "my file.txt", "archive.tar.gz", "a+b;c.txt", "readme.",
        "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xFF\xFEq.txt"},
       {{"longfilename.text", "LONGFI~1.TEX"},
        {"my file.txt", "MYFILE~1.TXT"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"a+b;c.txt", "ABC~1.TXT"},
        {"readme.", "README~1"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "~1.TXT"},
        {"\xFF\xFEq.txt", "Q~1.TXT"}}},
      // Same alias stem: numbered in sorted host-name order, also past 9.
      {{"verylong9.txt", "verylong1.txt", "verylong10.txt", "verylong2.txt", "verylong3.txt",
        "verylong4.txt", "verylong5.txt", "verylong6.txt", "verylong7.txt", "verylong8.txt"},
       {{"verylong1.txt", "VERYLO~1.TXT"},
        {"verylong10.txt", "VERYLO~2.TXT"},
        {"verylong2.txt", "VERYLO~3.TXT"},
        {"verylong9.txt", "VERYL~10.TXT"}}},
      // Two names with one DOS name: the first in sorted order keeps it.
      {{"abc.txt", "ABC.TXT", "Abc.Txt"},
       {{"ABC.TXT", "ABC.TXT"}, {"Abc.Txt", "ABC~1.TXT"}, {"abc.txt", "ABC~2.TXT"}}},
      // An alias never takes a name an entry has of its own.
      {{"longername.txt", "LONGER~1.TXT"},
       {{"LONGER~1.TXT", "LONGER~1.TXT"}, {"longername.txt", "LONGER~2.TXT"}}},
      // Hidden entries are named last, so they leave the others' aliases alone.
      {{".longername.txt", "longername.txt"},
       {{"longername.txt", "LONGER~1.TXT"}, {".longername.txt", "LONGER~2.TXT"}}},
  };
  for (const Case& c : cases) {
    // Each case gets a directory of its own, so its aliases start at ~1 and cannot collide with
    // those of another case.
    const TempDirectory directory;
    for (const std::string& name : c.hostNames) WriteHostFile(directory.Path(name), "x");
    HostCondition failure = HostCondition::kOk;
    const auto entries = ListDosEntries(directory.Root(), &failure);
    ASSERT_TRUE(entries);
    // The maps name only some of the files in a case; the count makes sure that the others were
    // listed too.
    ASSERT_EQ(entries->size(), c.hostNames.size());
    // The list is ordered by DOS name, although the aliases were numbered in host-name order.
    // VERYL~10.TXT therefore comes after VERYLO~1.TXT, since '~' is greater than 'O'.
    EXPECT_TRUE(
        std::is_sorted(entries->begin(), entries->end(),
                       [](const DosEntry& a, const DosEntry& b) { return a.dosName < b.dosName; }));
    for (const auto& [hostName, dosName] : c.dosNames) {
      const auto entry = std::find_if(entries->begin(), entries->end(),
                                      [&](const DosEntry& e) { return e.hostName == hostName; });
      ASSERT_NE(entry, entries->end()) << hostName;
      EXPECT_EQ(entry->dosName, dosName) << hostName;
      EXPECT_EQ(entry->hidden, hostName.front() == '.') << hostName;
    }
  }
}

// The three names share the stem DOCUME, so only their numbers tell them apart. Sorted by host
// name they run "one", "three", "two", and they must get ~1, ~2 and ~3 in that order whichever
// file was created first. An alias that followed the directory's own order could change when files
// are copied or restored.
TEST_F(DriveTest, AliasesDoNotDependOnTheOrderOfCreation) {
  const std::vector<std::string> names = {"document two.txt", "document one.txt",
                                          "document three.txt"};
  const auto mapping = [&](bool reversed) {
    const TempDirectory directory;
    std::vector<std::string> order = names;
    if (reversed) std::reverse(order.begin(), order.end());
    for (const std::string& name : order) WriteHostFile(directory.Path(name), "x");
    HostCondition failure = HostCondition::kOk;
    const auto entries = ListDosEntries(directory.Root(), &failure);
    std::map<std::string, std::string> result;
    // value() throws if the listing failed, which fails the test. An ASSERT cannot stand here, as
    // it needs a function that returns void.
    for (const DosEntry& entry : entries.value()) result[entry.hostName] = entry.dosName;
    return result;
  };
  const auto forward = mapping(false);
  EXPECT_EQ(forward, mapping(true));
  EXPECT_EQ(forward.at("document one.txt"), "DOCUME~1.TXT");
  EXPECT_EQ(forward.at("document three.txt"), "DOCUME~2.TXT");
  EXPECT_EQ(forward.at("document two.txt"), "DOCUME~3.TXT");
}

TEST_F(DriveTest, AttributesComeFromTheHost) {
  WriteHostFile(drive_.Path("TMP/plain.txt"), "12345");
  // Root may write to a file of mode 0444, so the read-only attribute has to come from the
  // permission bits and not from a trial of access.
  WriteHostFile(drive_.Path("TMP/locked.txt"), "x", 0444);
  fs::create_directory(drive_.Path("TMP/sub"));
  // A link takes the attributes of its target, so LINKDIR is listed as a directory. With no target
  // there is nothing to report, and the dangling link is left out of the list and is not found by
  // ResolveDosPath either.
  fs::create_symlink(drive_.Path("TMP/sub"), drive_.Path("TMP/linkdir"));
  fs::create_symlink(drive_.Path("TMP/nowhere"), drive_.Path("TMP/dangling"));
  WriteHostFile(drive_.Path("TMP/.hidden"), "x");
  HostCondition failure = HostCondition::kOk;
  const auto entries = ListDosEntries(drive_.Path("TMP"), &failure);
  std::map<std::string, DosEntry> byName;
  for (const DosEntry& entry : entries.value()) byName[entry.dosName] = entry;

  EXPECT_EQ(byName.at("PLAIN.TXT").size, 5u);
  EXPECT_FALSE(byName.at("PLAIN.TXT").readOnly);
  EXPECT_FALSE(byName.at("PLAIN.TXT").directory);
  EXPECT_NE(byName.at("PLAIN.TXT").modified, 0);
  EXPECT_TRUE(byName.at("LOCKED.TXT").readOnly);  // also when the tests run as root
  EXPECT_TRUE(byName.at("SUB").directory);
  EXPECT_TRUE(byName.at("LINKDIR").directory);
  EXPECT_EQ(byName.count("DANGLING"), 0u);  // names no file
  EXPECT_FALSE(ResolveDosPath({"TMP", "DANGLING"}).exists());
  // The seven letters would fit a DOS name, but the leading dot does not, so the entry gets an
  // alias built without it.
  EXPECT_TRUE(byName.at("HIDDEN~1").hidden);
  EXPECT_FALSE(byName.at("SUB").readOnly);

  // For a directory that is missing, the result is empty and the condition names the path, not a
  // file.
  EXPECT_FALSE(ListDosEntries(drive_.Path("missing"), &failure));
  EXPECT_EQ(failure, HostCondition::kMissingPath);
}

TEST_F(DriveTest, ComponentsResolveByDosName) {
  fs::create_directory(drive_.Path("TMP/ansi"));
  WriteHostFile(drive_.Path("TMP/readme.txt"), "x");
  WriteHostFile(drive_.Path("TMP/long file name.txt"), "x");
  WriteHostFile(drive_.Path("TMP/.secret"), "x");
  fs::create_directory_symlink("ansi", drive_.Path("TMP/dirlink"));
  fs::create_symlink("readme.txt", drive_.Path("TMP/filelink"));
  struct Case {
    std::vector<std::string> components;
    HostCondition condition;
    bool exists;
    std::string hostPath;  // relative to the root
    bool creatable;
  };
  // A name is creatable when its directory exists, the name is free, and a file made under it
  // would be listed under that same name. A host file "MY FILE.TXT" would be listed as
  // MYFILE~1.TXT, so that row is not creatable. SECRET~1 is creatable because the hidden file's
  // alias does not count as taken. Names that do not exist yet are converted to the host's
  // encoding: the byte 0x84 becomes the two bytes C3 A4.
  const std::vector<Case> cases = {
      {{"TMP", "README.TXT"}, HostCondition::kOk, true, "TMP/readme.txt", false},
      {{"TMP", "LONGFI~1.TXT"}, HostCondition::kOk, true, "TMP/long file name.txt", false},
      {{"TMP", "ANSI"}, HostCondition::kOk, true, "TMP/ansi", false},
      {{"TMP", "ANSI", "NEW.TXT"}, HostCondition::kOk, false, "TMP/ansi/NEW.TXT", true},
      {{"TMP",
        "\x84"
        "RGER.TXT"},
       HostCondition::kOk,
       false,
       "TMP/\xC3\xA4RGER.TXT",
       true},
      // Names that could never be found again once created.
      {{"TMP", "MY FILE.TXT"}, HostCondition::kOk, false, "TMP/MY FILE.TXT", false},
      // Hidden entries cannot be named, not even by their alias.
      {{"TMP", "SECRET~1"}, HostCondition::kOk, false, "TMP/SECRET~1", true},
      {{"NODIR", "X.TXT"}, HostCondition::kMissingPath, false, "", false},
      {{"TMP", "README.TXT", "X.TXT"}, HostCondition::kMissingPath, false, "", false},
      // A link on the path counts as what it leads to.
      {{"TMP", "DIRLINK", "NEW.TXT"}, HostCondition::kOk, false, "TMP/dirlink/NEW.TXT", true},
      {{"TMP", "FILELINK", "X.TXT"}, HostCondition::kMissingPath, false, "", false},
  };
  for (const Case& c : cases) {
    // With its attributes or its names alone, the entry is found alike.
    for (const EntryFacts facts : {EntryFacts::kAttributes, EntryFacts::kNames}) {
      const HostLocation where = ResolveDosPath(c.components, facts);
      EXPECT_EQ(where.condition, c.condition) << c.components.back();
      EXPECT_EQ(where.exists(), c.exists) << c.components.back();
      EXPECT_EQ(where.creatable, c.creatable) << c.components.back();
      // The rows with a missing path hold an empty hostPath only as a filler; nothing is expected
      // of the path in that condition.
      if (c.condition == HostCondition::kOk) {
        EXPECT_EQ(where.hostPath, drive_.Path(c.hostPath)) << c.components.back();
      }
      if (where.exists()) {
        EXPECT_EQ(where.entry->dosName, c.components.back());
        // The entry keeps the spelling found on the host: README.TXT resolves to an entry whose
        // hostName is "readme.txt".
        EXPECT_EQ(where.entry->hostName, fs::path(c.hostPath).filename().string());
      }
    }
  }
  // No components at all means the root itself. It has an entry marked as a directory, although no
  // listing contains it.
  const HostLocation root = ResolveDosPath({});
  ASSERT_TRUE(root.entry.has_value());
  EXPECT_TRUE(root.entry->directory);
  EXPECT_EQ(root.hostPath, drive_.Root());
}

TEST_F(DriveTest, DirectoriesAreMadeUnderTheirDosName) {
  EXPECT_EQ(MakeDosDirectory(ResolveDosPath({"TMP", "ANSI"})), HostCondition::kOk);
  EXPECT_TRUE(fs::is_directory(drive_.Path("TMP/ANSI")));
  EXPECT_EQ(MakeDosDirectory(ResolveDosPath({"TMP", "ANSI"})), HostCondition::kAccessRefused);
  EXPECT_EQ(MakeDosDirectory(ResolveDosPath({"NODIR", "ANSI"})), HostCondition::kMissingPath);
  EXPECT_EQ(MakeDosDirectory(ResolveDosPath({"TMP", "A B"})), HostCondition::kAccessRefused);
  EXPECT_FALSE(fs::exists(drive_.Path("TMP/A B")));
}

TEST_F(DriveTest, HostFilesRefuseDirectoriesAndReadOnlyFiles) {
  WriteHostFile(drive_.Path("TMP/locked.txt"), "old", 0444);
  WriteHostFile(drive_.Path("TMP/free.txt"), "old");
  ASSERT_EQ(mkfifo(drive_.Path("TMP/pipe").c_str(), 0644), 0);
  HostFile file;
  // Each failure carries the host's code, which names the reason on standard error.
  const HostFailure directory{HostCondition::kAccessRefused, EISDIR};
  const HostFailure readOnly{HostCondition::kAccessRefused, EACCES};
  EXPECT_EQ(file.OpenForReading(drive_.Path("TMP")), directory);
  EXPECT_EQ(file.OpenForWriting(drive_.Path("TMP")), directory);
  EXPECT_EQ(file.OpenForWriting(drive_.Path("TMP/locked.txt")), readOnly);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.OpenForReading(drive_.Path("TMP/none.txt")),
            (HostFailure{HostCondition::kMissingFile, ENOENT}));
  EXPECT_EQ(HostFile().OpenNew(drive_.Path("TMP/free.txt")).condition,
            HostCondition::kAccessRefused);
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/free.txt")), "old");
  // Through a link, what the link leads to is refused as it is.
  fs::create_symlink("locked.txt", drive_.Path("TMP/lockedln.txt"));
  fs::create_directory_symlink(".", drive_.Path("TMP/dirln.txt"));
  for (const auto& [link, refusal] :
       {std::pair{"TMP/lockedln.txt", readOnly}, std::pair{"TMP/dirln.txt", directory}}) {
    EXPECT_EQ(file.OpenForWriting(drive_.Path(link)), refusal) << link;
    EXPECT_TRUE(fs::is_symlink(drive_.Path(link))) << link;
  }
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/locked.txt")), "old");
  // A named pipe is read as a reader reads one: its writer, which opens it
  // only after the read began, is waited for. Written, its name is given a
  // regular file, and no reader is waited for.
  const pid_t writer = fork();
  if (writer == 0) {
    usleep(100000);
    const int fd = open(drive_.Path("TMP/pipe").c_str(), O_WRONLY);
    _exit(fd >= 0 && write(fd, "ab", 2) == 2 ? 0 : 1);
  }
  ASSERT_EQ(file.OpenForReading(drive_.Path("TMP/pipe")), HostFailure{});
  char bytes[4] = {};
  std::size_t count = 0;
  std::string read;
  do {
    EXPECT_EQ(file.Read(bytes, sizeof bytes, &count), HostCondition::kOk);
    read.append(bytes, count);
  } while (count > 0);
  EXPECT_EQ(read, "ab");
  int status = -1;
  EXPECT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(file.OpenForWriting(drive_.Path("TMP/pipe")), HostFailure{});
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(drive_.Path("TMP/pipe"))));
}

TEST_F(DriveTest, HostFilesWriteCutAndFillUp) {
  WriteHostFile(drive_.Path("TMP/data.txt"), "old contents");
  HostFile file;
  ASSERT_EQ(file.OpenForWriting(drive_.Path("TMP/data.txt")), HostFailure{});
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/data.txt")), "old contents");  // opening changes nothing
  EXPECT_EQ(file.Truncate(), HostCondition::kOk);
  EXPECT_EQ(file.Write("new", 3).condition, HostCondition::kOk);
  EXPECT_EQ(file.SeekToEnd(), HostCondition::kOk);
  EXPECT_EQ(file.Close(), HostCondition::kOk);
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/data.txt")), "new");

  HostFile full;
  ASSERT_EQ(full.OpenForWriting("/dev/full"), HostFailure{});
  EXPECT_EQ(full.Truncate(), HostCondition::kOk);  // a device has no length to cut
  EXPECT_EQ(full.Write("x", 1), (HostFailure{HostCondition::kDiskFull, ENOSPC}));
}

TEST_F(DriveTest, ANewFileIsMadeOpenAndNeverWhereAnEntryIs) {
  WriteHostFile(drive_.Path("TMP/old.txt"), "old");
  fs::create_symlink("old.txt", drive_.Path("TMP/link.txt"));
  fs::create_symlink("none.txt", drive_.Path("TMP/dangling.txt"));
  fs::create_directory(drive_.Path("TMP/dir"));
  HostFile file;
  for (const char* taken : {"TMP/old.txt", "TMP/link.txt", "TMP/dir"}) {
    EXPECT_EQ(file.OpenNew(drive_.Path(taken)).condition, HostCondition::kAccessRefused) << taken;
    EXPECT_FALSE(file.IsOpen()) << taken;
  }
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/old.txt")), "old");
  // A dangling link names no file: it gets the new file, and nothing is made
  // where it pointed.
  ASSERT_EQ(file.OpenNew(drive_.Path("TMP/dangling.txt")), HostFailure{});
  EXPECT_EQ(file.Write("d", 1).condition, HostCondition::kOk);
  EXPECT_EQ(file.Close(), HostCondition::kOk);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(drive_.Path("TMP/dangling.txt"))));
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/dangling.txt")), "d");
  EXPECT_FALSE(fs::exists(drive_.Path("TMP/none.txt")));
  EXPECT_EQ(file.OpenNew(drive_.Path("NODIR/new.txt")).condition, HostCondition::kMissingFile);

  ASSERT_EQ(file.OpenNew(drive_.Path("TMP/new.txt")), HostFailure{});
  struct stat status {};
  ASSERT_EQ(stat(drive_.Path("TMP/new.txt").c_str(), &status), 0);
  EXPECT_EQ(file.Identity(), (FileIdentity{status.st_dev, status.st_ino}));
  EXPECT_EQ(file.Truncate(), HostCondition::kOk);
  EXPECT_EQ(file.Write("new", 3).condition, HostCondition::kOk);
  EXPECT_EQ(file.Write("er", 2).condition, HostCondition::kOk);
  EXPECT_EQ(file.SeekToEnd(), HostCondition::kOk);
  EXPECT_EQ(file.Close(), HostCondition::kOk);
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/new.txt")), "newer");
}

// A read that falls short ends the file only where its length at the open
// has been reached: before that, the file was cut meanwhile, or its host
// hands it out in parts.
TEST_F(DriveTest, AShortReadEndsAFileOnlyAtItsLength) {
  const std::string path = drive_.Path("TMP/data.txt");
  const std::string bytes = "0123456789abcdefghijklmno";
  struct Case {
    const char* what;
    std::size_t part;      ///< bytes asked for by each read
    std::size_t cutTo;     ///< the file cut to this length after the open
    std::string expected;  ///< all the reads gave, up to the first that gave nothing
  };
  // The file has 25 bytes. Reads of 10 give 10, 10 and 5 bytes, then 0. In the last row the length
  // at the open is 25 but only 5 bytes are left, so the first read is short without reaching that
  // length and the next one gives 0.
  const std::vector<Case> cases = {
      {"whole in one read", 100, bytes.size(), bytes},
      {"in parts", 10, bytes.size(), bytes},
      {"cut after the open", 100, 5, bytes.substr(0, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHostFile(path, bytes);
    HostFile file;
    ASSERT_EQ(file.OpenForReading(path), HostFailure{});
    // The cut comes after the open, so the length seen at the open is out of date. In the first
    // two rows the new length equals the old one and nothing changes.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.cutTo)), 0);
    std::string read;
    std::vector<char> buffer(c.part);
    std::size_t count = 0;
    do {
      ASSERT_EQ(file.Read(buffer.data(), buffer.size(), &count), HostCondition::kOk);
      read.append(buffer.data(), count);
    } while (count > 0);
    EXPECT_EQ(read, c.expected);
    // Once more at the end: still nothing.
    EXPECT_EQ(file.Read(buffer.data(), buffer.size(), &count), HostCondition::kOk);
    EXPECT_EQ(count, 0u);
  }
}

// Under a file-size limit, in a child of its own (the limit stays with the
// process), which removes its drive before it ends.
TEST_F(DriveTest, AWriteThatTakesPartOfABlockIsADiskFullAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // SIGXFSZ as it comes: a second write past the limit would end the child.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 5;
        HostFile file;
        const std::string path = drive_.Path("TMP/data.txt");
        const bool full = HostFile().OpenNew(path).condition == HostCondition::kOk &&
                          setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                          file.OpenForWriting(path) == HostFailure{} &&
                          file.Write("0123456789", 10).condition == HostCondition::kDiskFull;
        const bool kept = ReadHostFile(path) == "01234";
        fs::remove_all(drive_.Root());
        _exit(full && kept ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "");
}

TEST(ConditionOfErrnoTest, HostFailuresMapToDosConditions) {
  // The flag says whether the failure concerns the last component of a path. ENOENT is a missing
  // file with it and a missing path without it. ENOTDIR is a missing path even with the flag set,
  // because something before the last name is not a directory. EFBIG counts as a full disk, which
  // is how a file-size limit is reported.
  const std::vector<std::tuple<int, bool, HostCondition>> cases = {
      {0, true, HostCondition::kOk},
      {ENOENT, true, HostCondition::kMissingFile},
      {ENOENT, false, HostCondition::kMissingPath},
      {ENOTDIR, true, HostCondition::kMissingPath},
      {EACCES, true, HostCondition::kAccessRefused},
      {EPERM, true, HostCondition::kAccessRefused},
      {EISDIR, true, HostCondition::kAccessRefused},
      {EBUSY, true, HostCondition::kSharingViolation},
      {ETXTBSY, true, HostCondition::kSharingViolation},
      {ENOSPC, true, HostCondition::kDiskFull},
      {EDQUOT, true, HostCondition::kDiskFull},
      {EFBIG, true, HostCondition::kDiskFull},
      {EMFILE, true, HostCondition::kNoFreeHandle},
      {ENFILE, true, HostCondition::kNoFreeHandle},
      {ENOMEM, true, HostCondition::kNoMemory},
      {EAGAIN, true, HostCondition::kSharingViolation},
      {EROFS, true, HostCondition::kWriteProtected},
      {ENXIO, true, HostCondition::kUnknownUnit},
      {ENODEV, true, HostCondition::kUnknownUnit},
      {ENOMEDIUM, true, HostCondition::kNotReady},
      {EMEDIUMTYPE, true, HostCondition::kUnknownMedium},
      {EIO, true, HostCondition::kUnreadableMedium},
      // Not listed: the request's own rule decides.
      {ELOOP, true, HostCondition::kOtherFailure},
      {EINVAL, true, HostCondition::kOtherFailure},
  };
  for (const auto& [error, last, condition] : cases) {
    EXPECT_EQ(ConditionOfErrno(error, last), condition) << error;
  }
}

// StartDrive reads the environment, so each case sets the entries it needs.
class StartDriveTest : public ::testing::Test {
 protected:
  // StartDrive leaves the root inside home_, which belongs to this fixture, while the root itself
  // outlives the test. Moving it to a path that does not exist keeps a later test from working in
  // this directory by accident.
  void TearDown() override { SetDriveRoot("/nonexistent"); }
  TempDirectory home_;
};

TEST_F(StartDriveTest, ANamedRootMustBeADirectoryAndIsLeftAlone) {
  fs::create_directory(home_.Path("drive"));
  WriteHostFile(home_.Path("file"), "x");
  struct Case {
    std::string named;
    bool started;
  };
  // The trailing slash in the second row is accepted but does not show up in DriveRoot.
  for (const Case& c : std::vector<Case>{{home_.Path("drive"), true},
                                         {home_.Path("drive") + "/", true},
                                         {home_.Path("missing"), false},
                                         {home_.Path("file"), false}}) {
    const EnvironmentEntry named("KALMIRON_DRIVE_C", c.named);
    std::string problem;
    EXPECT_EQ(StartDrive(&problem), c.started) << c.named;
    // The problem text is filled exactly when the start fails, and it must then contain the path
    // as the user gave it.
    EXPECT_EQ(problem.empty(), c.started) << problem;
    if (c.started) {
      EXPECT_EQ(DriveRoot(), home_.Path("drive"));
    } else {
      EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
    }
  }
  EXPECT_FALSE(fs::exists(home_.Path("missing")));
  // A named root gets no TMP directory, unlike the default one.
  EXPECT_TRUE(fs::is_empty(home_.Path("drive")));
}

TEST_F(StartDriveTest, ARelativeNamedRootIsMadeAbsolute) {
  fs::create_directory(home_.Path("drive"));
  const fs::path before = fs::current_path();
  fs::current_path(home_.Root());
  const EnvironmentEntry named("KALMIRON_DRIVE_C", "drive");
  std::string problem;
  const bool started = StartDrive(&problem);
  fs::current_path(before);
  ASSERT_TRUE(started) << problem;
  EXPECT_EQ(DriveRoot(), home_.Path("drive"));
  // A child is given the open root, which it reaches from anywhere, even
  // once the root's path names another directory.
  const char* const given = std::getenv("KALMIRON_DRIVE_C");
  ASSERT_NE(given, nullptr);
  const std::string child = given;
  EXPECT_EQ(child.front(), '/') << child;
  fs::rename(home_.Path("drive"), home_.Path("moved"));
  fs::create_directory(home_.Path("drive"));
  EXPECT_TRUE(fs::equivalent(child, home_.Path("moved"))) << child;
}

TEST_F(StartDriveTest, AFileSizeLimitIsAFullDisk) {
  fs::create_directory(home_.Path("drive"));
  const EnvironmentEntry named("KALMIRON_DRIVE_C", home_.Path("drive"));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_DFL);
        std::string problem;
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 4;
        HostFile file;
        const bool ready =
            StartDrive(&problem) && setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
            HostFile().OpenNew(home_.Path("drive/X")).condition == HostCondition::kOk &&
            file.OpenForWriting(home_.Path("drive/X")) == HostFailure{} &&
            file.Write("full", 4).condition == HostCondition::kOk;
        // The next write meets the limit itself: EFBIG, not the signal.
        const bool full = ready && file.Write("x", 1).condition == HostCondition::kDiskFull;
        fs::remove_all(home_.Root());
        _exit(full ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "");
}

TEST_F(StartDriveTest, TheDefaultRootIsCreatedWithItsTmpDirectory) {
  struct Case {
    std::optional<std::string> dataHome;
    std::string root;  // relative to the home directory
  };
  // An unset, an empty and a relative XDG_DATA_HOME all lead to the same default below HOME.
  const std::vector<Case> cases = {
      {home_.Path("data"), "data/kalmiron/drive_c"},
      {std::nullopt, ".local/share/kalmiron/drive_c"},
      {"", ".local/share/kalmiron/drive_c"},
      {"relative/data", ".local/share/kalmiron/drive_c"},
  };
  for (const Case& c : cases) {
    const EnvironmentEntry named("KALMIRON_DRIVE_C", std::nullopt);
    const EnvironmentEntry dataHome("XDG_DATA_HOME", c.dataHome);
    const EnvironmentEntry home("HOME", home_.Root());
    // Three of the rows share one root; without the removal, the later ones would find it already
    // made and prove nothing about its creation.
    fs::remove_all(home_.Path(c.root));
    std::string problem;
    ASSERT_TRUE(StartDrive(&problem)) << problem;
    EXPECT_EQ(DriveRoot(), home_.Path(c.root));
    EXPECT_TRUE(fs::is_directory(home_.Path(c.root + "/TMP")));
    // A second start finds it and keeps what it holds.
    WriteHostFile(home_.Path(c.root + "/TMP/keep.txt"), "x");
    // A start sets KALMIRON_DRIVE_C for child processes. If it stayed, the second start would take
    // it as a named root and not go through the default again.
    unsetenv("KALMIRON_DRIVE_C");
    ASSERT_TRUE(StartDrive(&problem)) << problem;
    EXPECT_EQ(ReadHostFile(home_.Path(c.root + "/TMP/keep.txt")), "x");
  }
}

}  // namespace
}  // namespace kal::platform
