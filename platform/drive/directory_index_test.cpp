#include "platform/drive/directory_index.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "platform/drive/directory_index_test.h"
#include "platform/drive/drive.h"
#include "platform/drive/file_system.h"
#include "tests/own_mount_namespace.h"
#include "tests/shell_process.h"
#include "tests/test_support.h"

namespace kal::platform {
namespace {

namespace fs = std::filesystem;
using testing::MountNamespace;
using testing::OwnMountNamespace;
using testing::ShellProcess;
using testing::TempDrive;

// The host names are chosen so that one change moves the names of others.
const std::vector<Sequence> kSequences = {
    {"own creates beside aliases and hidden entries",
     {{Step::kOther, "touch 'long name 1.txt' 'long name 2.txt' '.hidden one'"},
      {Step::kOwnCreate, "LONGNA~3.TXT"},
      {Step::kOwnCreate, "X.TXT"},
      {Step::kOwnCreate, "HIDDEN~1"},  // the hidden entry's alias: it moves to HIDDEN~2
      {Step::kOwnDirectory, "SUB"},
      {Step::kOwnCreate, "\x84RGER.TXT"}}},
    {"own deletes free names that others take",
     {{Step::kOther, "touch DirList.tmp dirlist.tmp 'long name 1.txt' 'long name 2.txt'"},
      {Step::kOwnDelete, "DIRLIST.TMP"},   // dirlist.tmp takes DIRLIST.TMP
      {Step::kOwnDelete, "LONGNA~1.TXT"},  // long name 2.txt takes LONGNA~1.TXT
      {Step::kOwnCreate, "LONGNA~2.TXT"},
      {Step::kOwnCreate, "DIRLIS~1.TMP"}}},
    {"creates, deletes and renames by another process",
     {{Step::kOther, "touch 'long name 1.txt' 'long name 2.txt' plain.txt"},
      {Step::kOther, "touch 'a b.txt'"},
      {Step::kOther, "mv 'a b.txt' 'a c.txt'"},
      {Step::kOther, "rm 'long name 1.txt'"},
      {Step::kOther, "mv plain.txt 'long name 0.txt'"},          // takes LONGNA~1.TXT back
      {Step::kOther, "mv 'long name 0.txt' 'long name 2.txt'"},  // over another
      {Step::kOther, "mkdir 'new dir' && touch NEWDIR~1"}}},
    {"own and other changes interleaved",
     {{Step::kOwnCreate, "A.TXT"},
      {Step::kOther, "touch a.txt"},  // A~1.TXT beside A.TXT
      {Step::kOwnCreate, "B.TXT"},
      {Step::kOther, "rm A.TXT"},  // a.txt takes A.TXT
      {Step::kOwnCreate, "A~1.TXT"},
      {Step::kOwnDelete, "A.TXT"},
      {Step::kOther, "touch c.txt && rm c.txt"},
      {Step::kOwnCreate, "C.TXT"}}},
    {"links whose targets come and go in another directory",
     {{Step::kOther, "mkdir ../OTHER && ln -s ../OTHER/t.txt abcdefgh1.txt && touch abcdefgh2.txt"},
      {Step::kOther, "touch ../OTHER/t.txt"},  // the link takes ABCDEF~1.TXT
      {Step::kOwnCreate, "ABCDEF~3.TXT"},
      {Step::kOther, "rm ../OTHER/t.txt"},  // and gives it back
      {Step::kOther, "ln -s ../OTHER/u.txt abcdefgh0.txt"},
      {Step::kOther, "touch ../OTHER/u.txt"}}},
};

/// Starts the index's event queue, which only a directory of many entries
/// does: from then on every directory used is indexed.
void StartTheQueue(const TempDrive& drive) {
  const std::string many = drive.Path("MANY");
  fs::create_directory(many);
  for (std::size_t i = 0; i < kFewestIndexedEntries; ++i) {
    testing::WriteHostFile(many + "/F" + std::to_string(i), "");
  }
  EXPECT_FALSE(ResolveDosPath({"MANY", "X"}).exists());
  EXPECT_GT(IndexedDirectories(), 0u);
}

/// The drive layer with the index on (true) or off: both must see C:\TMP as
/// a fresh read of it does, whatever changed it.
class DirectoryIndexTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SetDriveRoot(drive_.Root());
    UseDirectoryIndex(GetParam());
    if (GetParam()) StartTheQueue(drive_);
  }
  void TearDown() override { UseDirectoryIndex(true); }

  std::string Tmp() const { return drive_.Path("TMP"); }

  void Take(const Step& step) {
    if (step.kind != Step::kOther) return TakeOwnStep(step, Tmp());
    ASSERT_EQ(shell_.Run(step.argument), 0);
  }

  void ExpectWhatAFreshReadGives() { kal::platform::ExpectWhatAFreshReadGives(Tmp(), &seen_); }

  TempDrive drive_;
  ShellProcess shell_{drive_.Path("TMP")};
  std::set<std::string> seen_;  ///< every DOS name a fresh read gave
};

TEST_P(DirectoryIndexTest, NamesAreThoseOfAFreshReadAfterEveryChange) {
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(sequence.title);
    fs::remove_all(Tmp());
    fs::remove_all(drive_.Path("OTHER"));
    fs::create_directory(Tmp());
    ASSERT_EQ(shell_.Run("cd '" + Tmp() + "'"), 0);
    seen_.clear();
    ExpectWhatAFreshReadGives();
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + sequence.steps[i].argument);
      Take(sequence.steps[i]);
      ExpectWhatAFreshReadGives();
    }
  }
}

TEST_P(DirectoryIndexTest, ADirectoryReplacedOrMovedIsSeenUnderItsPath) {
  ASSERT_EQ(shell_.Run("mkdir SUB && touch SUB/a.txt"), 0);
  EXPECT_TRUE(ResolveDosPath({"TMP", "SUB", "A.TXT"}).exists());
  ASSERT_EQ(shell_.Run("mv SUB OLD && mkdir SUB && touch SUB/b.txt"), 0);
  EXPECT_FALSE(ResolveDosPath({"TMP", "SUB", "A.TXT"}).exists());
  EXPECT_TRUE(ResolveDosPath({"TMP", "SUB", "B.TXT"}).exists());
  EXPECT_EQ(ResolveDosPath({"TMP", "OLD", "A.TXT"}).hostPath, Tmp() + "/OLD/a.txt");
  // An empty directory removed: a new one may get its inode number at once.
  ASSERT_EQ(shell_.Run("rm SUB/b.txt && mkdir EMPTY"), 0);
  EXPECT_FALSE(ResolveDosPath({"TMP", "EMPTY", "X.TXT"}).exists());
  ASSERT_EQ(shell_.Run("rmdir EMPTY && mkdir EMPTY && touch EMPTY/x.txt"), 0);
  EXPECT_TRUE(ResolveDosPath({"TMP", "EMPTY", "X.TXT"}).exists());
}

TEST_P(DirectoryIndexTest, ADirectoryUnderTwoNamesIsOneDirectory) {
  ASSERT_EQ(shell_.Run("mkdir SUB && ln -s SUB LINK"), 0);
  EXPECT_FALSE(ResolveDosPath({"TMP", "SUB", "NEW.TXT"}).exists());
  const HostLocation where = ResolveDosPath({"TMP", "LINK", "NEW.TXT"});
  ASSERT_EQ(HostFile().OpenNew(where.hostPath).condition, HostCondition::kOk);
  EXPECT_TRUE(ResolveDosPath({"TMP", "SUB", "NEW.TXT"}).exists());
  ASSERT_EQ(shell_.Run("touch SUB/other.txt"), 0);
  EXPECT_TRUE(ResolveDosPath({"TMP", "LINK", "OTHER.TXT"}).exists());
  ASSERT_EQ(shell_.Run("mkdir SUB2 && ln -sfn SUB2 LINK"), 0);
  EXPECT_FALSE(ResolveDosPath({"TMP", "LINK", "NEW.TXT"}).exists());
}

INSTANTIATE_TEST_SUITE_P(IndexOnAndOff, DirectoryIndexTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& indexed) {
                           return indexed.param ? "Indexed" : "ReadEachTime";
                         });

/// The index itself: when it reads a directory again.
class DirectoryIndexReads : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDriveRoot(drive_.Root());
    UseDirectoryIndex(true);
    StartTheQueue(drive_);
  }

  TempDrive drive_;
  ShellProcess shell_{drive_.Path("TMP")};
};

TEST_F(DirectoryIndexReads, OwnCreatesKeepTheIndexAndAnyOtherChangeDropsIt) {
  EXPECT_FALSE(ResolveDosPath({"TMP", "ANSI", "X.TXT"}).exists());  // indexes the root and TMP
  ASSERT_EQ(MakeDosDirectory(ResolveDosPath({"TMP", "ANSI"})), HostCondition::kOk);
  const uint64_t once = DirectoryReads();
  for (int i = 0; i < 50; ++i) {
    const std::vector<std::string> name{"TMP", "ANSI", "F" + std::to_string(i) + ".TXT"};
    ASSERT_EQ(HostFile().OpenNew(ResolveDosPath(name).hostPath).condition, HostCondition::kOk);
    EXPECT_TRUE(ResolveDosPath(name).exists());
  }
  EXPECT_EQ(DirectoryReads(), once + 1);  // ANSI, the first time (under its watch)

  ASSERT_EQ(shell_.Run("touch ANSI/late.txt"), 0);
  EXPECT_TRUE(ResolveDosPath({"TMP", "ANSI", "LATE.TXT"}).exists());
  EXPECT_EQ(DirectoryReads(), once + 2);
  ASSERT_EQ(DeleteHostFile(drive_.Path("TMP/ANSI"), "F0.TXT"), HostCondition::kOk);
  EXPECT_FALSE(ResolveDosPath({"TMP", "ANSI", "F0.TXT"}).exists());
  EXPECT_EQ(DirectoryReads(), once + 3);

  UseDirectoryIndex(false);
  EXPECT_TRUE(ResolveDosPath({"TMP", "ANSI", "F1.TXT"}).exists());
  EXPECT_EQ(DirectoryReads(), once + 6);  // root, TMP and ANSI each time
  UseDirectoryIndex(true);
}

// Before any directory of many entries, none is indexed: each use reads.
TEST(DirectoryIndexQueue, AFewEntriesAreReadEachTimeUntilADirectoryOfManyStartsTheQueue) {
  TempDrive drive;
  SetDriveRoot(drive.Root());
  UseDirectoryIndex(true);
  EXPECT_FALSE(ResolveDosPath({"TMP", "X.TXT"}).exists());
  const uint64_t once = DirectoryReads();
  EXPECT_FALSE(ResolveDosPath({"TMP", "X.TXT"}).exists());
  EXPECT_EQ(DirectoryReads(), once + 2);  // the root and TMP
  EXPECT_EQ(IndexedDirectories(), 0u);
  StartTheQueue(drive);
  EXPECT_FALSE(ResolveDosPath({"TMP", "X.TXT"}).exists());  // indexes the root and TMP
  const uint64_t indexed = DirectoryReads();
  EXPECT_FALSE(ResolveDosPath({"TMP", "X.TXT"}).exists());
  EXPECT_EQ(DirectoryReads(), indexed);
}

/// What the program does between an input's lookup and open and the next
/// lookup, which another process's change follows.
struct LookupGap {
  std::string title;
  std::vector<std::string> looked;     ///< the path looked up before C:\TMP\A.TXT is opened
  std::function<void(OpenFile&)> gap;  ///< given the open input
  bool reused = false;                 ///< the next lookup takes no changes of its own
};

const std::vector<LookupGap> kLookupGaps = {
    {"nothing", {"TMP", "A.TXT"}, [](OpenFile&) {}, true},
    {"a read of the input",
     {"TMP", "A.TXT"},
     [](OpenFile& input) {
       char byte = 0;
       std::size_t count = 0;
       ASSERT_EQ(input.Read(&byte, 1, &count), HostCondition::kOk);
     }},
    {"an own create",
     {"TMP", "A.TXT"},
     [](OpenFile&) {
       ASSERT_EQ(HostFile().OpenNew(ResolveDosPath({"TMP", "ANSI", "OWN.TXT"}).hostPath).condition,
                 HostCondition::kOk);
     }},
    {"another lookup",
     {"TMP", "A.TXT"},
     [](OpenFile&) {
       EXPECT_TRUE(ResolveDosPath({"TMP", "B.TXT"}).exists());
     }},
    {"a look at a directory of its own",
     {"TMP", "A.TXT"},
     [](OpenFile&) {
       HostCondition failure = HostCondition::kOk;
       EXPECT_TRUE(ListDosEntries(JoinHostPath(DriveRoot(), "TMP"), &failure));
     }},
    {"nothing, the input not in the directory looked up",
     {"TMP", "ANSI", "X.TXT"},
     [](OpenFile&) {}},
};

// The changes taken for an input's lookup stand for the lookup right after
// its open (an output's), and for no other: any other step between them, and
// a wait, let the next lookup see what changed meanwhile.
TEST_F(DirectoryIndexReads, AnInputsLookupLendsItsChangesOnlyToTheLookupRightAfterItsOpen) {
  ASSERT_EQ(shell_.Run("mkdir ANSI && echo a > A.TXT && echo b > B.TXT && mkfifo PIPE"), 0);
  const std::string tmp = JoinHostPath(DriveRoot(), "TMP");
  for (const LookupGap& gap : kLookupGaps) {
    SCOPED_TRACE(gap.title);
    ASSERT_EQ(shell_.Run("rm -f ANSI/*"), 0);
    ResolveDosPath(gap.looked);
    HostFailure failure;
    const std::unique_ptr<OpenFile> input =
        HostFileSystem().Open(JoinHostPath(tmp, "A.TXT"), Access::kRead, &failure);
    ASSERT_NE(input, nullptr);
    gap.gap(*input);
    ASSERT_EQ(shell_.Run("touch ANSI/late.txt"), 0);
    const uint64_t reads = DirectoryChangeTakes();
    const bool seen = ResolveDosPath({"TMP", "ANSI", "LATE.TXT"}).exists();
    if (gap.reused) {
      EXPECT_EQ(DirectoryChangeTakes(), reads);
    } else {
      EXPECT_GT(DirectoryChangeTakes(), reads);
      EXPECT_TRUE(seen);
    }
    // The lookup after that one takes them afresh in every case.
    EXPECT_TRUE(ResolveDosPath({"TMP", "ANSI", "LATE.TXT"}).exists());
    if (gap.title == "an own create") {
      EXPECT_TRUE(ResolveDosPath({"TMP", "ANSI", "OWN.TXT"}).exists());
    }
  }
  // A named pipe's open waits for its writer, who changes ANSI first.
  ASSERT_EQ(shell_.Run("rm -f ANSI/*"), 0);
  const HostLocation pipe = ResolveDosPath({"TMP", "PIPE"});
  ASSERT_EQ(shell_.Run("(touch ANSI/late.txt; printf x > PIPE) &"), 0);
  HostFailure failure;
  ASSERT_NE(HostFileSystem().Open(pipe.hostPath, Access::kRead, &failure), nullptr);
  EXPECT_TRUE(ResolveDosPath({"TMP", "ANSI", "LATE.TXT"}).exists());
  // Only the channels' open follows their lookup at once: a host file opened
  // on its own, however soon, lends nothing.
  ASSERT_EQ(shell_.Run("rm -f ANSI/*"), 0);
  ResolveDosPath({"TMP", "A.TXT"});
  HostFile alone;
  ASSERT_EQ(alone.OpenForReading(JoinHostPath(tmp, "A.TXT")), HostFailure{});
  ASSERT_EQ(shell_.Run("touch ANSI/late.txt"), 0);
  EXPECT_TRUE(ResolveDosPath({"TMP", "ANSI", "LATE.TXT"}).exists());
}

/// A way the watch of C:\TMP\SUB ends, as another process brings it about.
struct WatchEnd {
  std::string title;
  std::string command;   ///< in TMP
  bool mounted = false;  ///< SUB is a file system of its own (needs the right to mount)
};

const std::vector<WatchEnd> kWatchEnds = {
    {"removed", "rm -r SUB"},
    {"moved within its directory", "mv SUB OLD"},
    {"moved out of its directory", "mv SUB ../OUT"},
    {"unmounted", "umount SUB", true},
};

// The tmpfs is mounted in a mount namespace of the test's own.
TEST_F(DirectoryIndexReads, EveryWayAWatchEndsDropsItsIndex) {
  std::string noNamespace;
  const MountNamespace where = OwnMountNamespace(&noNamespace);
  if (where == MountNamespace::kDone) return;
  for (const WatchEnd& end : kWatchEnds) {
    SCOPED_TRACE(end.title);
    ASSERT_EQ(shell_.Run("rm -rf SUB OLD ../OUT && mkdir SUB"), 0);
    if (end.mounted && where == MountNamespace::kUnavailable) {
      std::cout << "[ SKIPPED  ] " << end.title << ": no mount namespace of the test's own for "
                << "a tmpfs: " << noNamespace << "\n";
      continue;
    }
    if (end.mounted && shell_.Run("mount -t tmpfs kalmiron-test SUB 2>/dev/null") != 0) {
      std::cout << "[ SKIPPED  ] " << end.title << ": mounting a tmpfs is not allowed here\n";
      continue;
    }
    EXPECT_FALSE(ResolveDosPath({"TMP", "SUB", "X.TXT"}).exists());  // indexes SUB
    const std::size_t indexed = IndexedDirectories();
    ASSERT_EQ(shell_.Run(end.command), 0);
    // Taking the events (and indexing TMP and the root again, had they changed).
    EXPECT_FALSE(ResolveDosPath({"TMP", "X.TXT"}).exists());
    EXPECT_EQ(IndexedDirectories(), indexed - 1);
  }
}

/// A mount or an unmount that changes what C:\TMP\SUB leads to, with no
/// change of a name in the directory above it; in TMP, whose OTHER holds
/// new.txt.
struct MountChange {
  std::string title;
  std::string before;  ///< leaves old.txt in SUB
  std::string change;  ///< leaves new.txt in SUB, and no old.txt
};

const std::vector<MountChange> kMountChanges = {
    {"a tmpfs mounted over SUB", "touch SUB/old.txt",
     "mount -t tmpfs kalmiron-test SUB && touch SUB/new.txt"},
    {"a directory bound over SUB", "touch SUB/old.txt", "mount --bind OTHER SUB"},
    {"a tmpfs mounted over TMP, above SUB", "touch SUB/old.txt",
     "mount -t tmpfs kalmiron-test \"$PWD\" && mkdir \"$PWD/SUB\" && touch \"$PWD/SUB/new.txt\""},
    {"a tmpfs unmounted from SUB",
     "touch SUB/new.txt && mount -t tmpfs kalmiron-test SUB && touch SUB/old.txt", "umount SUB"},
};

// A directory's stamp is trusted by its path while the index above it
// stands and no mount came or went: each of these must be seen at once.
TEST_F(DirectoryIndexReads, AMountOrUnmountAtAnIndexedPathIsSeenByTheNextLookup) {
  std::string noNamespace;
  const MountNamespace where = OwnMountNamespace(&noNamespace);
  if (where == MountNamespace::kDone) return;
  if (where == MountNamespace::kUnavailable) GTEST_SKIP() << noNamespace;
  if (shell_.Run("mkdir PROBE && mount -t tmpfs kalmiron-test PROBE && umount PROBE") != 0)
    GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  for (const MountChange& mount : kMountChanges) {
    SCOPED_TRACE(mount.title);
    ASSERT_EQ(shell_.Run("rm -rf SUB OTHER && mkdir SUB OTHER && touch OTHER/new.txt"), 0);
    ASSERT_EQ(shell_.Run(mount.before), 0);
    for (int i = 0; i < 3; ++i) {  // indexed, then trusted by its path
      EXPECT_TRUE(ResolveDosPath({"TMP", "SUB", "OLD.TXT"}).exists());
      EXPECT_FALSE(ResolveDosPath({"TMP", "SUB", "NEW.TXT"}).exists());
    }
    ASSERT_EQ(shell_.Run(mount.change), 0);
    EXPECT_FALSE(ResolveDosPath({"TMP", "SUB", "OLD.TXT"}).exists());
    EXPECT_TRUE(ResolveDosPath({"TMP", "SUB", "NEW.TXT"}).exists());
    ASSERT_EQ(shell_.Run("umount SUB 2>/dev/null; umount \"$PWD\" 2>/dev/null; true"), 0);
  }
}

// A btrfs subvolume deleted and made again has the device and inode of the
// old one, and the old one's watch hears nothing; only the directory above
// hears of it, as a delete and a create. So must the lookup below it.
TEST_F(DirectoryIndexReads, ASubvolumeMadeAgainBelowAnIndexedDirectoryIsTheNewOne) {
  std::string noNamespace;
  const MountNamespace where = OwnMountNamespace(&noNamespace);
  if (where == MountNamespace::kDone) return;
  if (where == MountNamespace::kUnavailable) GTEST_SKIP() << noNamespace;
  if (shell_.Run("command -v mkfs.btrfs >/dev/null") != 0) GTEST_SKIP() << "no mkfs.btrfs";
  if (shell_.Run("truncate -s 256M ../btrfs.img && mkfs.btrfs -q ../btrfs.img >/dev/null && "
                 "mkdir VOL && mount -o loop ../btrfs.img VOL") != 0)
    GTEST_SKIP() << "no btrfs image can be mounted here";
  ASSERT_EQ(shell_.Run("btrfs subvolume create VOL/ANSI >/dev/null && touch VOL/ANSI/old.txt"), 0);
  for (int i = 0; i < 3; ++i) {  // indexed, then trusted by its path
    EXPECT_TRUE(ResolveDosPath({"TMP", "VOL", "ANSI", "OLD.TXT"}).exists());
  }
  ASSERT_EQ(shell_.Run("btrfs subvolume delete VOL/ANSI >/dev/null && "
                       "btrfs subvolume create VOL/ANSI >/dev/null && touch VOL/ANSI/new.txt"),
            0);
  EXPECT_FALSE(ResolveDosPath({"TMP", "VOL", "ANSI", "OLD.TXT"}).exists());
  EXPECT_TRUE(ResolveDosPath({"TMP", "VOL", "ANSI", "NEW.TXT"}).exists());
  shell_.Run("umount -l VOL");
}

// The index holds a few directories; more of them come and go in turn.
TEST_F(DirectoryIndexReads, MoreDirectoriesThanTheIndexHoldsStayExact) {
  constexpr int kDirectories = 40;
  ASSERT_EQ(shell_.Run("for i in $(seq " + std::to_string(kDirectories) + "); do mkdir D$i; done"),
            0);
  const auto path = [](int i) {
    return std::vector<std::string>{"TMP", "D" + std::to_string(i), "X.TXT"};
  };
  for (int round = 0; round < 2; ++round) {
    for (int i = 1; i <= kDirectories; ++i) EXPECT_FALSE(ResolveDosPath(path(i)).exists()) << i;
    for (int i = 1; i <= kDirectories; ++i) {
      ASSERT_EQ(HostFile().OpenNew(ResolveDosPath(path(i)).hostPath).condition, HostCondition::kOk);
    }
    ASSERT_EQ(shell_.Run("for d in D*; do touch $d/late.txt; done"), 0);
    for (int i = 1; i <= kDirectories; ++i) {
      EXPECT_TRUE(ResolveDosPath(path(i)).exists()) << i;
      EXPECT_TRUE(ResolveDosPath({"TMP", "D" + std::to_string(i), "LATE.TXT"}).exists()) << i;
    }
    ASSERT_EQ(shell_.Run("rm D*/*"), 0);
  }
}

// A create goes by the path, which may name another directory by then: the
// index of the one looked up under it must not take the new entry. Its
// parent moved and made again tells nothing to its own watch.
TEST_F(DirectoryIndexReads, AnOwnCreateThatWentElsewhereIsNotTakenByTheIndex) {
  ASSERT_EQ(shell_.Run("mkdir -p SUB/ANSI"), 0);
  const HostLocation where = ResolveDosPath({"TMP", "SUB", "ANSI", "X.TXT"});  // indexes ANSI
  ASSERT_TRUE(where.creatable);
  ASSERT_EQ(shell_.Run("mv SUB OLD && mkdir -p SUB/ANSI"), 0);
  HostFile file;
  ASSERT_EQ(file.OpenNew(where.hostPath), HostFailure{});
  EXPECT_TRUE(fs::exists(drive_.Path("TMP/SUB/ANSI/X.TXT")));
  EXPECT_TRUE(ResolveDosPath({"TMP", "SUB", "ANSI", "X.TXT"}).exists());
  EXPECT_FALSE(ResolveDosPath({"TMP", "OLD", "ANSI", "X.TXT"}).exists());
  ASSERT_EQ(HostFile().OpenNew(ResolveDosPath({"TMP", "OLD", "ANSI", "Y.TXT"}).hostPath).condition,
            HostCondition::kOk);
  EXPECT_TRUE(ResolveDosPath({"TMP", "OLD", "ANSI", "Y.TXT"}).exists());
}

// The child shares the event queue: were it to take the parent's events,
// the parent would never learn of the change.
TEST_F(DirectoryIndexReads, AForkedChildLeavesTheParentsEventsAlone) {
  EXPECT_FALSE(ResolveDosPath({"TMP", "LATE.TXT"}).exists());
  ASSERT_EQ(shell_.Run("touch late.txt"), 0);
  const pid_t child = fork();
  if (child == 0) _exit(ResolveDosPath({"TMP", "LATE.TXT"}).exists() ? 0 : 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(ResolveDosPath({"TMP", "LATE.TXT"}).exists());
}

// More changes than the event queue holds, and then one in another indexed
// directory, whose event the host drops.
TEST_F(DirectoryIndexReads, AnOverflowingQueueDropsEveryIndex) {
  const int limit =
      std::stoi(testing::ReadHostFile("/proc/sys/fs/inotify/max_queued_events").value_or("0"));
  if (limit <= 0 || limit > 100000) GTEST_SKIP() << "an event queue of " << limit;
  ASSERT_EQ(shell_.Run("mkdir SUB"), 0);
  EXPECT_FALSE(ResolveDosPath({"TMP", "SUB", "LATE.TXT"}).exists());
  ASSERT_EQ(shell_.Run("i=0; while [ $i -le " + std::to_string(limit) +
                       " ]; do : > f$i; i=$((i+1)); done; : > SUB/late.txt"),
            0);
  EXPECT_TRUE(ResolveDosPath({"TMP", "SUB", "LATE.TXT"}).exists());
  EXPECT_TRUE(ResolveDosPath({"TMP", "F" + std::to_string(limit)}).exists());
}

}  // namespace
}  // namespace kal::platform
