// The real kalmiron while another process changes C:\TMP and C:\TMP\ANSI:
// between two passes, and in the middle of a pass. Every file is converted
// under the name the drive gives it at the moment it is opened, as a fresh
// look at the directories would give it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drive/directory_index.h"
#include "tests/own_mount_namespace.h"
#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::HostEntries;
using testing::Occurrences;
using testing::ReadHostFile;
using testing::StartedBinary;
using testing::TempDrive;
using testing::Utf16;
using testing::WaitUntil;
using testing::WriteHostFile;

class DirectoryChanges : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Environment() const {
    return {{"KALMIRON_DRIVE_C", drive_.Root()}, {"COMSPEC", ""}};
  }
  std::string Tmp(const std::string& name) const { return drive_.Path("TMP/" + name); }
  void WriteText(const std::string& name, const std::string& text) const {
    WriteHostFile(Tmp(name), Utf16(text));
  }
  // The converted files in C:\TMP\ANSI, name and bytes.
  std::map<std::string, std::string> Outputs() const {
    std::map<std::string, std::string> outputs;
    for (const std::string& name : HostEntries(Tmp("ANSI")))
      outputs[name] = ReadHostFile(Tmp("ANSI/" + name)).value_or("(unreadable)");
    return outputs;
  }

  TempDrive drive_;
};

TEST_F(DirectoryChanges, ASecondPassSeesWhatChangedAfterTheFirst) {
  WriteText("long name 1.txt", "eins");
  WriteText("long name 2.txt", "zwei");
  WriteText("gone.txt", "weg");
  WriteText("KEEP.TXT", "bleibt");
  StartedBinary program(testing::kProgram, {}, Environment(), "", {.holdInput = true});
  ASSERT_TRUE(WaitUntil([&] { return Occurrences(program.OutputSoFar(), "Fertig!") == 1; }));
  EXPECT_EQ(Outputs(), (std::map<std::string, std::string>{{"GONE.TXT", "weg\r\n"},
                                                           {"KEEP.TXT", "bleibt\r\n"},
                                                           {"LONGNA~1.TXT", "eins\r\n"},
                                                           {"LONGNA~2.TXT", "zwei\r\n"}}));

  // Another process, while the program waits for its key: the aliases move.
  for (const std::string& name : HostEntries(Tmp("ANSI"))) fs::remove(Tmp("ANSI/" + name));
  fs::remove(Tmp("long name 1.txt"));
  fs::remove(Tmp("gone.txt"));
  WriteText("new.txt", "neu");
  WriteText("long name 3.txt", "drei");
  program.SendInput("\r");
  ASSERT_TRUE(WaitUntil([&] { return Occurrences(program.OutputSoFar(), "Fertig!") == 2; }));
  program.SendInput("\x1b");
  const testing::RunResult result = program.Wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Fertig! 4 Datei(en)"), std::string::npos);
  EXPECT_EQ(Outputs(), (std::map<std::string, std::string>{{"KEEP.TXT", "bleibt\r\n"},
                                                           {"LONGNA~1.TXT", "zwei\r\n"},
                                                           {"LONGNA~2.TXT", "drei\r\n"},
                                                           {"NEW.TXT", "neu\r\n"}}));
}

// The first file is a named pipe: the program waits in the middle of the
// pass until the pipe's data comes, and meanwhile the names of the files
// still to come move. The name list was made before: LONGNA~1.TXT to ~3.
TEST_F(DirectoryChanges, FilesRenamedDuringAPassAreFoundUnderTheirNewAliases) {
  ASSERT_EQ(mkfifo(Tmp("A.TXT").c_str(), 0644), 0);
  WriteText("long name 1.txt", "eins");
  WriteText("long name 2.txt", "zwei");
  WriteText("long name 3.txt", "drei");
  // A writer from the start, so the program's read waits for data.
  const int pipe = open(Tmp("A.TXT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  StartedBinary program(testing::kProgram, {}, Environment(), "\x1b");
  const auto readsThePipe = [&] {
    const std::string fds = "/proc/" + std::to_string(program.Pid()) + "/fd";
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(fds, error)) {
      if (fs::read_symlink(fd.path(), error) == Tmp("A.TXT")) return true;
    }
    return false;
  };
  const bool waiting = WaitUntil(readsThePipe);
  fs::remove(Tmp("long name 1.txt"));
  WriteText("long name 0.txt", "null");                        // takes LONGNA~1.TXT
  fs::rename(Tmp("long name 3.txt"), Tmp("long name 4.txt"));  // stays LONGNA~3.TXT
  const std::string data = Utf16("Rohr");
  EXPECT_EQ(write(pipe, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(pipe);
  const testing::RunResult result = program.Wait();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(result.status, 0) << result.out.substr(result.out.size() -
                                                   std::min<std::size_t>(result.out.size(), 300));
  EXPECT_EQ(Outputs(), (std::map<std::string, std::string>{{"A.TXT", "Rohr\r\n"},
                                                           {"LONGNA~1.TXT", "null\r\n"},
                                                           {"LONGNA~2.TXT", "zwei\r\n"},
                                                           {"LONGNA~3.TXT", "drei\r\n"}}));
}

/// A drive on a btrfs image of its own, whose TMP is a subvolume, mounted
/// in a mount namespace of the test's own (tests/own_mount_namespace.h);
/// skipped, saying why, where there is no mkfs.btrfs, no such namespace or
/// no loop image to mount.
class BtrfsDrive : public DirectoryChanges {
 protected:
  void SetUp() override {
    if (std::system("command -v mkfs.btrfs >/dev/null") != 0) {
      GTEST_SKIP() << "mkfs.btrfs is not installed (btrfs-progs, which tools/install-deps ci "
                      "installs), so there is no btrfs image";
    }
    std::string why;
    namespace_ = testing::OwnMountNamespace(&why);
    if (namespace_ == testing::MountNamespace::kUnavailable) {
      GTEST_SKIP() << "no mount namespace of the test's own for the image: " << why;
    }
    if (namespace_ != testing::MountNamespace::kOwn) return;
    const std::string image = drive_.Path("btrfs.img");
    root_ = drive_.Path("mnt");
    fs::create_directory(root_);
    if (Shell("truncate -s 256M '" + image + "' && mkfs.btrfs -q '" + image + "'") != 0) {
      GTEST_SKIP() << "mkfs.btrfs could not make an image";
    }
    const testing::RunResult mount =
        testing::RunBinary("/bin/mount", {"-o", "loop", image, root_}, {});
    if (mount.status != 0) {
      root_.clear();
      GTEST_SKIP() << "the image cannot be mounted here (that needs a loop device and the right "
                      "to mount): "
                   << mount.err;
    }
    ASSERT_EQ(MakeTmpSubvolume(), 0);
  }
  // Unmounted before the drive's directory is removed; a run that stops
  // sooner leaves the mount to the end of its namespace.
  void TearDown() override {
    if (!root_.empty()) Shell("umount -l '" + root_ + "'");
  }
  /// The test ran in a mount namespace of its own, and its outcome there is this run's.
  bool RanInItsOwnNamespace() const { return namespace_ == testing::MountNamespace::kDone; }
  static int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
  }
  int MakeTmpSubvolume() const { return Shell("btrfs subvolume create '" + Tmp() + "'"); }
  int DeleteTmpSubvolume() const { return Shell("btrfs subvolume delete '" + Tmp() + "'"); }
  std::string Tmp() const { return root_ + "/TMP"; }
  void WriteText(const std::string& name, const std::string& text) const {
    WriteHostFile(Tmp() + "/" + name, Utf16(text));
  }
  std::map<std::string, std::string> Outputs() const {
    std::map<std::string, std::string> outputs;
    for (const std::string& name : HostEntries(Tmp() + "/ANSI"))
      outputs[name] = ReadHostFile(Tmp() + "/ANSI/" + name).value_or("(unreadable)");
    return outputs;
  }

  testing::MountNamespace namespace_ = testing::MountNamespace::kUnavailable;
  std::string root_;  ///< the mounted image, the drive's root
};

// TMP deleted and made again while the program waits for its key: the new
// subvolume has the device and inode of the old one, and the old one's watch
// hears nothing. The second pass must see the new TMP and the new ANSI, with
// a TMP of a few entries (read each time) and of many (indexed) alike.
TEST_F(BtrfsDrive, ATmpSubvolumeMadeAgainBetweenPassesIsTheNewOne) {
  if (RanInItsOwnNamespace()) return;
  for (const std::size_t others : {std::size_t{0}, platform::kFewestIndexedEntries}) {
    SCOPED_TRACE(std::to_string(others) + " other files");
    ASSERT_EQ(DeleteTmpSubvolume(), 0);
    ASSERT_EQ(MakeTmpSubvolume(), 0);
    const auto fill = [&](const std::string& text) {
      for (std::size_t i = 0; i < others; ++i) WriteText("O" + std::to_string(i) + ".TXT", text);
    };
    std::map<std::string, std::string> others2;
    for (std::size_t i = 0; i < others; ++i) others2["O" + std::to_string(i) + ".TXT"] = "neu\r\n";
    fill("alt");
    WriteText("long name 1.txt", "eins");
    WriteText("long name 2.txt", "zwei");
    StartedBinary program(testing::kProgram, {}, {{"KALMIRON_DRIVE_C", root_}, {"COMSPEC", ""}}, "",
                          {.holdInput = true});
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(program.OutputSoFar(), "Fertig!") == 1; }));
    EXPECT_EQ(Outputs().at("LONGNA~1.TXT"), "eins\r\n");

    ASSERT_EQ(DeleteTmpSubvolume(), 0);
    ASSERT_EQ(MakeTmpSubvolume(), 0);
    fill("neu");
    WriteText("long name 0.txt", "null");  // takes LONGNA~1.TXT
    WriteText("long name 1.txt", "eins");  // and LONGNA~2.TXT
    program.SendInput("\r");
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(program.OutputSoFar(), "Fertig!") == 2; }));
    program.SendInput("\x1b");
    const testing::RunResult result = program.Wait();
    EXPECT_EQ(result.status, 0) << result.out.substr(result.out.size() -
                                                     std::min<std::size_t>(result.out.size(), 300));
    std::map<std::string, std::string> expected = others2;
    expected["LONGNA~1.TXT"] = "null\r\n";
    expected["LONGNA~2.TXT"] = "eins\r\n";
    EXPECT_EQ(Outputs(), expected);
  }
}

}  // namespace
}  // namespace kal
