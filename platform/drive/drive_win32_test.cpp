/*
 * Runs the drive's Windows code against real files in a directory of its own for each test. The
 * fixture makes that directory the drive root; a test then prepares files with plain streams and
 * Win32 calls, acts through the drive's functions, and checks the outcome on either side. The
 * drive root is state shared by the whole process, and so is the switch for entry identities, so a
 * test that changes the switch must put it back. What is checked is mostly which file a name
 * reaches, and that replacing or deleting one name leaves other files' bytes alone.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/drive/drive.h"
#include "platform/drive/drive_lock.h"

namespace kal::platform {
namespace {

namespace fs = std::filesystem;

class DriveWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test programs running side by side out of each
    // other's directories.
    root_ = fs::temp_directory_path() /
            ("kalmiron-drive-" + std::to_string(GetCurrentProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have left a tree here, whose files would upset the
    // tests that count entries.
    fs::remove_all(L"\\\\?\\" + root_.wstring());
    fs::create_directories(root_ / "TMP");
    SetDriveRoot(root_.string());
  }
  void TearDown() override {
    // SetDriveRoot holds the root open without delete sharing. Pointing the drive elsewhere closes
    // that handle; while it is open, the directory could not be removed.
    SetDriveRoot(fs::temp_directory_path().string());
    // By its full path, which reaches names that Win32 would change.
    fs::remove_all(L"\\\\?\\" + root_.wstring());
  }
  // Writes in place through a plain stream, past the drive, so a file with a second hard link
  // would change under both names.
  void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root_;
};

TEST_F(DriveWin32Test, EntriesHaveTheirDosNamesAndAttributes) {
  Write(root_ / "TMP" / "readme.txt", "abc");
  Write(root_ / "TMP" / "a long name.txt", "x");
  Write(root_ / "TMP" / ".dot", "");
  Write(root_ / "TMP" / "SECRET.TXT", "");
  SetFileAttributesW((root_ / "TMP" / "SECRET.TXT").wstring().c_str(), FILE_ATTRIBUTE_HIDDEN);
  Write(root_ / "TMP" / "LOCKED.TXT", "");
  // Set only after the file is written, since a read-only file cannot be opened for writing.
  SetFileAttributesW((root_ / "TMP" / "LOCKED.TXT").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
  HostCondition failure = HostCondition::kOk;
  const auto entries = ListDosEntries(JoinHostPath(DriveRoot(), "TMP"), &failure);
  ASSERT_TRUE(entries) << static_cast<int>(failure);
  std::map<std::string, DosEntry> byName;
  for (const DosEntry& entry : *entries) byName[entry.dosName] = entry;
  ASSERT_TRUE(byName.count("README.TXT"));
  EXPECT_EQ(byName["README.TXT"].size, 3u);
  EXPECT_FALSE(byName["README.TXT"].readOnly);
  // The blanks are dropped and six letters kept: "a long name" gives ALONGN, then ~1 and the
  // extension.
  EXPECT_TRUE(byName.count("ALONGN~1.TXT"));
  EXPECT_TRUE(byName["LOCKED.TXT"].readOnly);
  EXPECT_TRUE(byName["SECRET.TXT"].hidden);
  // A hidden file is listed, with its flag, but a lookup by name does not find it.
  const HostLocation secret = ResolveDosPath({"TMP", "SECRET.TXT"});
  EXPECT_FALSE(secret.exists());
  const HostLocation found = ResolveDosPath({"TMP", "README.TXT"});
  ASSERT_TRUE(found.exists());
  EXPECT_EQ(found.entry->identity, byName["README.TXT"].identity);
  EXPECT_EQ(ResolveDosPath({"NOPE", "X.TXT"}).condition, HostCondition::kMissingPath);
  SetFileAttributesW((root_ / "TMP" / "LOCKED.TXT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Compares the two ways DescribeEntry gets its facts: through an open handle when identities are
// wanted, otherwise from the attributes by path alone.
TEST_F(DriveWin32Test, EntriesWithoutTheirIdentityKeepEveryOtherFact) {
  Write(root_ / "TMP" / "readme.txt", "abc");
  Write(root_ / "TMP" / "LOCKED.TXT", "");
  SetFileAttributesW((root_ / "TMP" / "LOCKED.TXT").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
  Write(root_ / "TMP" / "SECRET.TXT", "geheim");
  SetFileAttributesW((root_ / "TMP" / "SECRET.TXT").wstring().c_str(), FILE_ATTRIBUTE_HIDDEN);
  fs::create_directory(root_ / "TMP" / "SUB");
  const std::string tmp = JoinHostPath(DriveRoot(), "TMP");
  HostCondition failure = HostCondition::kOk;
  const auto with = ListDosEntries(tmp, &failure);
  UseEntryIdentities(false);
  const auto without = ListDosEntries(tmp, &failure);
  const HostLocation found = ResolveDosPath({"TMP", "README.TXT"});
  // Switched back before the first ASSERT, which would leave the test at once and keep identities
  // off for later tests.
  UseEntryIdentities(true);
  SetFileAttributesW((root_ / "TMP" / "LOCKED.TXT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(with && without) << static_cast<int>(failure);
  ASSERT_EQ(with->size(), 4u);
  ASSERT_EQ(without->size(), with->size());
  // Entries are paired by index, so both listings must also come in the same order.
  for (std::size_t i = 0; i < with->size(); ++i) {
    const DosEntry& a = (*with)[i];
    const DosEntry& b = (*without)[i];
    EXPECT_EQ(b.dosName, a.dosName);
    EXPECT_EQ(b.hostName, a.hostName);
    EXPECT_EQ(b.directory, a.directory) << a.dosName;
    EXPECT_EQ(b.readOnly, a.readOnly) << a.dosName;
    EXPECT_EQ(b.hidden, a.hidden) << a.dosName;
    EXPECT_EQ(b.size, a.size) << a.dosName;
    EXPECT_EQ(b.modified, a.modified) << a.dosName;
    EXPECT_NE(a.identity.inode, 0u) << a.dosName;
    EXPECT_EQ(b.identity, FileIdentity{}) << a.dosName;
  }
  ASSERT_TRUE(found.exists());
  EXPECT_EQ(found.entry->size, 3u);
  EXPECT_EQ(found.entry->identity, FileIdentity{});
}

TEST_F(DriveWin32Test, AFileWrittenHasTheIdentityOfTheFileUnderItsName) {
  const std::string made = JoinHostPath(DriveRoot(), "TMP\\NEW.TXT");
  const std::string replaced = JoinHostPath(DriveRoot(), "TMP\\OLD.TXT");
  Write(root_ / "TMP" / "OLD.TXT", "alt");
  HostFile created;
  ASSERT_EQ(created.OpenNew(made).condition, HostCondition::kOk);
  HostFile rewritten;
  // This puts a new file under OLD.TXT, so the identity expected below is the new file's, not that
  // of the one holding "alt".
  ASSERT_EQ(rewritten.OpenForWriting(replaced).condition, HostCondition::kOk);
  for (const std::string& path : {made, replaced}) {
    HostFile reader;
    ASSERT_EQ(reader.OpenForReading(path).condition, HostCondition::kOk) << path;
    const HostLocation entry = ResolveDosPath({"TMP", path == made ? "NEW.TXT" : "OLD.TXT"});
    ASSERT_TRUE(entry.exists()) << path;
    EXPECT_NE(reader.Identity().inode, 0u) << path;
    EXPECT_EQ(reader.Identity(), entry.entry->identity) << path;
    // The writers are still open, and each looks up its identity here for the first time, through
    // its handle, after the rename that gave OLD.TXT its new file.
    EXPECT_EQ(reader.Identity(), (path == made ? created : rewritten).Identity()) << path;
  }
  EXPECT_NE(created.Identity(), rewritten.Identity());
}

TEST_F(DriveWin32Test, OutputOverAHardLinkLeavesTheOtherNameItsBytes) {
  Write(root_ / "TMP" / "KEEP.TXT", "kept");
  ASSERT_TRUE(CreateHardLinkW((root_ / "TMP" / "OUT.TXT").wstring().c_str(),
                              (root_ / "TMP" / "KEEP.TXT").wstring().c_str(), nullptr));
  HostFile file;
  ASSERT_EQ(file.OpenForWriting(JoinHostPath(DriveRoot(), "TMP\\OUT.TXT")).condition,
            HostCondition::kOk);
  ASSERT_EQ(file.Write("new", 3).condition, HostCondition::kOk);
  // Closed before reading back: the handle has DELETE access, which a plain stream's open does not
  // share, so Read would return an empty string.
  ASSERT_EQ(file.Close(), HostCondition::kOk);
  EXPECT_EQ(Read(root_ / "TMP" / "OUT.TXT"), "new");
  EXPECT_EQ(Read(root_ / "TMP" / "KEEP.TXT"), "kept");
  ASSERT_TRUE(CreateHardLinkW((root_ / "TMP" / "GONE.TXT").wstring().c_str(),
                              (root_ / "TMP" / "KEEP.TXT").wstring().c_str(), nullptr));
  // A new file takes the name GONE.TXT and is deleted through its handle; the file shared with
  // KEEP.TXT loses only that link.
  EXPECT_EQ(DeleteHostFile(JoinHostPath(DriveRoot(), "TMP"), "GONE.TXT"), HostCondition::kOk);
  EXPECT_FALSE(fs::exists(root_ / "TMP" / "GONE.TXT"));
  EXPECT_EQ(Read(root_ / "TMP" / "KEEP.TXT"), "kept");
}

// The file system also takes a file's short name for it (NTFS its 8.3 names,
// Wine mangled ones); the drive's names are the listed ones, so no open or
// delete by a short name reaches the file.
TEST_F(DriveWin32Test, AShortNameOfTheFileSystemReachesNoFile) {
  Write(root_ / "TMP" / "langerdateiname.txt", "lang");
  wchar_t shortPath[MAX_PATH];
  ASSERT_GT(GetShortPathNameW((root_ / "TMP" / "langerdateiname.txt").wstring().c_str(), shortPath,
                              MAX_PATH),
            0u);
  const std::string shortName = fs::path(shortPath).filename().string();
  // Where the volume gives no short name, the long one comes back and the checks below would prove
  // nothing, so the test stops here.
  ASSERT_NE(shortName, "langerdateiname.txt");
  const std::string tmp = JoinHostPath(DriveRoot(), "TMP");
  const HostFailure missing{HostCondition::kMissingFile, ERROR_FILE_NOT_FOUND};
  HostFile file;
  EXPECT_EQ(file.OpenForReading(JoinHostPath(tmp, shortName)), missing) << shortName;
  // Windows itself finds the file by this name; ReplaceWithNewFile refuses because the directory
  // does not list it, before anything is moved over it.
  EXPECT_EQ(file.OpenForWriting(JoinHostPath(tmp, shortName)), missing);
  EXPECT_EQ(DeleteHostFile(tmp, shortName), HostCondition::kMissingFile);
  EXPECT_EQ(Read(root_ / "TMP" / "langerdateiname.txt"), "lang");
  // The long name itself is the file.
  ASSERT_EQ(file.OpenForReading(JoinHostPath(tmp, "langerdateiname.txt")).condition,
            HostCondition::kOk);
}

// Every drive path is a full \\?\ one: a name with a trailing blank or dot,
// or a device's name, is the file of that name.
TEST_F(DriveWin32Test, NamesReachTheFileSystemAsTheyAre) {
  EXPECT_EQ(DriveRoot().rfind("\\\\?\\", 0), 0u) << DriveRoot();
  const std::string tmp = JoinHostPath(DriveRoot(), "TMP");
  for (const char* name : {"X.TXT ", "X.TXT.", "CON.TXT", "NUL.TXT", "COM1.TXT", "con .txt"}) {
    HostFile file;
    // OpenNew fails on an existing name, so "X.TXT " and "X.TXT." must stay two different files
    // for both calls to succeed.
    ASSERT_EQ(file.OpenNew(JoinHostPath(tmp, name)).condition, HostCondition::kOk) << name;
    // Each file holds its own name, so reading it back below shows which file an open reached.
    ASSERT_EQ(file.Write(name, std::strlen(name)).condition, HostCondition::kOk);
    ASSERT_EQ(file.Close(), HostCondition::kOk);
  }
  HostCondition failure = HostCondition::kOk;
  const auto entries = ListDosEntries(tmp, &failure);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 6u);
  for (const DosEntry& entry : *entries) {
    HostFile file;
    ASSERT_EQ(file.OpenForReading(JoinHostPath(tmp, entry.hostName)).condition, HostCondition::kOk)
        << entry.hostName;
    char bytes[16] = {};
    std::size_t count = 0;
    ASSERT_EQ(file.Read(bytes, sizeof bytes, &count), HostCondition::kOk);
    EXPECT_EQ(std::string(bytes, count), entry.hostName);
  }
}

TEST_F(DriveWin32Test, OpensRefuseDirectoriesAndReadOnlyFilesAndMissingFilesAreTold) {
  HostFile file;
  EXPECT_EQ(file.OpenForReading(JoinHostPath(DriveRoot(), "TMP")).condition,
            HostCondition::kAccessRefused);
  EXPECT_EQ(file.OpenForReading(JoinHostPath(DriveRoot(), "TMP\\NONE.TXT")),
            (HostFailure{HostCondition::kMissingFile, ERROR_FILE_NOT_FOUND}));
  Write(root_ / "TMP" / "RO.TXT", "ro");
  SetFileAttributesW((root_ / "TMP" / "RO.TXT").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
  // Refused from the attributes, before a replacement file is made, so the old bytes remain.
  EXPECT_EQ(file.OpenForWriting(JoinHostPath(DriveRoot(), "TMP\\RO.TXT")),
            (HostFailure{HostCondition::kAccessRefused, ERROR_ACCESS_DENIED}));
  EXPECT_EQ(Read(root_ / "TMP" / "RO.TXT"), "ro");
  SetFileAttributesW((root_ / "TMP" / "RO.TXT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  // The read-only attribute is gone by now; it is the existing name that makes OpenNew fail.
  EXPECT_EQ(HostFile().OpenNew(JoinHostPath(DriveRoot(), "TMP\\RO.TXT")).condition,
            HostCondition::kAccessRefused);
  EXPECT_EQ(MakeDosDirectory(ResolveDosPath({"TMP", "ANSI"})), HostCondition::kOk);
  // The path is resolved afresh, so the location now exists and is refused without asking Windows
  // to create it.
  EXPECT_EQ(MakeDosDirectory(ResolveDosPath({"TMP", "ANSI"})), HostCondition::kAccessRefused);
}

TEST_F(DriveWin32Test, ASecondLockOnTheSameDirectoryIsRefused) {
  std::string problem;
  std::optional<DriveLock> first = DriveLock::Take(root_.string(), &problem);
  ASSERT_TRUE(first) << problem;
  EXPECT_FALSE(DriveLock::Take(root_.string(), &problem));
  EXPECT_NE(problem.find("in use"), std::string::npos) << problem;
  // Destroying the first lock must release the directory, so that the next Take succeeds.
  first.reset();
  EXPECT_TRUE(DriveLock::Take(root_.string(), &problem)) << problem;
}

}  // namespace
}  // namespace kal::platform
