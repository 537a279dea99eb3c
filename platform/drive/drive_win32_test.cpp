#include <gtest/gtest.h>
#include <windows.h>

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
    root_ = fs::temp_directory_path() /
            ("kalmiron-drive-" + std::to_string(GetCurrentProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "TMP");
    SetDriveRoot(root_.string());
  }
  void TearDown() override {
    SetDriveRoot(fs::temp_directory_path().string());
    fs::remove_all(root_);
  }
  void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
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
  SetFileAttributesW((root_ / "TMP" / "LOCKED.TXT").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
  HostCondition failure = HostCondition::kOk;
  const auto entries = ListDosEntries(JoinHostPath(root_.string(), "TMP"), &failure);
  ASSERT_TRUE(entries) << static_cast<int>(failure);
  std::map<std::string, DosEntry> byName;
  for (const DosEntry& entry : *entries) byName[entry.dosName] = entry;
  ASSERT_TRUE(byName.count("README.TXT"));
  EXPECT_EQ(byName["README.TXT"].size, 3u);
  EXPECT_FALSE(byName["README.TXT"].readOnly);
  EXPECT_TRUE(byName.count("ALONGN~1.TXT"));
  EXPECT_TRUE(byName["LOCKED.TXT"].readOnly);
  EXPECT_TRUE(byName["SECRET.TXT"].hidden);
  const HostLocation secret = ResolveDosPath({"TMP", "SECRET.TXT"});
  EXPECT_FALSE(secret.exists());
  const HostLocation found = ResolveDosPath({"TMP", "README.TXT"});
  ASSERT_TRUE(found.exists());
  EXPECT_EQ(found.entry->identity, byName["README.TXT"].identity);
  EXPECT_EQ(ResolveDosPath({"NOPE", "X.TXT"}).condition, HostCondition::kMissingPath);
  SetFileAttributesW((root_ / "TMP" / "LOCKED.TXT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(DriveWin32Test, OutputOverAHardLinkLeavesTheOtherNameItsBytes) {
  Write(root_ / "TMP" / "KEEP.TXT", "kept");
  ASSERT_TRUE(CreateHardLinkW((root_ / "TMP" / "OUT.TXT").wstring().c_str(),
                              (root_ / "TMP" / "KEEP.TXT").wstring().c_str(), nullptr));
  HostFile file;
  ASSERT_EQ(file.OpenForWriting(JoinHostPath(root_.string(), "TMP/OUT.TXT")).condition,
            HostCondition::kOk);
  ASSERT_EQ(file.Write("new", 3).condition, HostCondition::kOk);
  ASSERT_EQ(file.Close(), HostCondition::kOk);
  EXPECT_EQ(Read(root_ / "TMP" / "OUT.TXT"), "new");
  EXPECT_EQ(Read(root_ / "TMP" / "KEEP.TXT"), "kept");
}

TEST_F(DriveWin32Test, OpensRefuseDirectoriesAndReadOnlyFilesAndMissingFilesAreTold) {
  HostFile file;
  EXPECT_EQ(file.OpenForReading(JoinHostPath(root_.string(), "TMP")).condition,
            HostCondition::kAccessRefused);
  EXPECT_EQ(file.OpenForReading(JoinHostPath(root_.string(), "TMP/NONE.TXT")),
            (HostFailure{HostCondition::kMissingFile, ERROR_FILE_NOT_FOUND}));
  Write(root_ / "TMP" / "RO.TXT", "ro");
  SetFileAttributesW((root_ / "TMP" / "RO.TXT").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(file.OpenForWriting(JoinHostPath(root_.string(), "TMP/RO.TXT")),
            (HostFailure{HostCondition::kAccessRefused, ERROR_ACCESS_DENIED}));
  EXPECT_EQ(Read(root_ / "TMP" / "RO.TXT"), "ro");
  SetFileAttributesW((root_ / "TMP" / "RO.TXT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(HostFile::Create(JoinHostPath(root_.string(), "TMP/RO.TXT")),
            HostCondition::kAccessRefused);
  EXPECT_EQ(MakeDosDirectory({"TMP", "ANSI"}), HostCondition::kOk);
  EXPECT_EQ(MakeDosDirectory({"TMP", "ANSI"}), HostCondition::kAccessRefused);
}

TEST_F(DriveWin32Test, ASecondLockOnTheSameDirectoryIsRefused) {
  std::string problem;
  std::optional<DriveLock> first = DriveLock::Take(root_.string(), &problem);
  ASSERT_TRUE(first) << problem;
  EXPECT_FALSE(DriveLock::Take(root_.string(), &problem));
  EXPECT_NE(problem.find("in use"), std::string::npos) << problem;
  first.reset();
  EXPECT_TRUE(DriveLock::Take(root_.string(), &problem)) << problem;
}

}  // namespace
}  // namespace kal::platform
