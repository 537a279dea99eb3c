#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drive/directory_index.h"
#include "platform/drive/directory_index_test.h"
#include "platform/drive/drive.h"
#include "platform/drive/file_system.h"
#include "platform/host/host_win32.h"

namespace kal::platform {
namespace {

namespace fs = std::filesystem;

// The test program is also the other process that changes a directory
// behind the index's back: started with KALMIRON_CHANGES set, it makes
// those changes in its working directory and ends before any test runs.
// Each line is a command and its names, split by '|': "touch|a|b", "rm|a",
// "mv|from|to" (over an existing name too), "mkdir|d", "rmdir|d", and
// "many|N|prefix" (N new files).
int MakeChanges(const std::wstring& changes) {
  std::wistringstream lines(changes);
  std::wstring line;
  while (std::getline(lines, line)) {
    std::vector<std::wstring> words;
    std::wistringstream split(line);
    for (std::wstring word; std::getline(split, word, L'|');) words.push_back(word);
    if (words.empty() || line == L"changes") continue;
    const std::wstring& command = words[0];
    const auto create = [](const std::wstring& name) {
      const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
      return file != INVALID_HANDLE_VALUE && CloseHandle(file);
    };
    bool done = true;
    if (command == L"touch") {
      for (std::size_t i = 1; i < words.size(); ++i) done = done && create(words[i]);
    } else if (command == L"rm") {
      done = DeleteFileW(words.at(1).c_str());
    } else if (command == L"mv") {
      done = MoveFileExW(words.at(1).c_str(), words.at(2).c_str(), MOVEFILE_REPLACE_EXISTING);
    } else if (command == L"mkdir") {
      done = CreateDirectoryW(words.at(1).c_str(), nullptr);
    } else if (command == L"rmdir") {
      done = RemoveDirectoryW(words.at(1).c_str());
    } else if (command == L"many") {
      for (int i = 0, count = std::stoi(words.at(1)); i < count && done; ++i)
        done = create(words.at(2) + std::to_wstring(i) + L".txt");
    } else {
      done = false;
    }
    if (!done) return 1;
  }
  return 0;
}

const bool kIsTheOtherProcess = [] {
  wchar_t changes[32768];
  if (GetEnvironmentVariableW(L"KALMIRON_CHANGES", changes, 32768) == 0) return false;
  ExitProcess(static_cast<UINT>(MakeChanges(changes)));
}();

/// Runs the changes `changes` (lines of commands, UTF-8) in another process
/// with `directory` as its working directory; its exit status.
int InAnotherProcess(const std::string& directory, const std::string& changes) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // Never empty: an empty value is no value.
  SetEnvironmentVariableW(L"KALMIRON_CHANGES", WideOf("changes\n" + changes).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"changes";
  const bool started = CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      WideOf(directory).c_str(), &startup, &process) != 0;
  const DWORD error = GetLastError();
  SetEnvironmentVariableW(L"KALMIRON_CHANGES", nullptr);
  if (!started) {
    ADD_FAILURE() << "the other process could not be started: error " << error;
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

/// A drive C: in a temporary folder, with an empty TMP.
class IndexedDrive {
 public:
  IndexedDrive() {
    root_ = (fs::temp_directory_path() /
             ("kalmiron-index-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    fs::remove_all(root_);
    fs::create_directories(fs::path(root_) / "TMP");
    made_ = root_;
    SetDriveRoot(root_);
    root_ = DriveRoot();  // the full path every host path of the drive starts with
  }
  ~IndexedDrive() {
    UseDirectoryIndex(true);  // lets go of every watched directory
    SetDriveRoot(fs::temp_directory_path().string());
    std::error_code ignored;
    fs::remove_all(made_, ignored);
  }
  std::string Path(const std::string& relative) const { return JoinHostPath(root_, relative); }

 private:
  std::string root_;
  std::string made_;
};

/// Starts the index, which only a directory of many entries does: from then
/// on every directory used is indexed.
void StartTheIndex(const IndexedDrive& drive) {
  const fs::path many = fs::u8path(drive.Path("MANY"));
  fs::create_directory(many);
  for (std::size_t i = 0; i < kFewestIndexedEntries; ++i)
    std::ofstream(many / ("F" + std::to_string(i)));
  EXPECT_FALSE(ResolveDosPath({"MANY", "X"}).exists());
  EXPECT_GT(IndexedDirectories(), 0u);
}

// The host names are chosen so that one change moves the names of others.
const std::vector<Sequence> kSequences = {
    {"own creates beside aliases and hidden entries",
     {{Step::kOther, "touch|long name 1.txt|long name 2.txt|.hidden one"},
      {Step::kOwnCreate, "LONGNA~3.TXT"},
      {Step::kOwnCreate, "X.TXT"},
      {Step::kOwnCreate, "HIDDEN~1"},  // the hidden entry's alias: it moves to HIDDEN~2
      {Step::kOwnDirectory, "SUB"},
      {Step::kOwnCreate, "\x8ERGER.TXT"}}},
    {"own deletes free names that others take",
     {{Step::kOther, "touch|long name 1.txt|long name 2.txt|plain.txt"},
      {Step::kOwnDelete, "LONGNA~1.TXT"},  // long name 2.txt takes LONGNA~1.TXT
      {Step::kOwnCreate, "LONGNA~2.TXT"},
      {Step::kOwnDelete, "PLAIN.TXT"}}},
    {"creates, deletes and renames by another process",
     {{Step::kOther, "touch|long name 1.txt|long name 2.txt|plain.txt"},
      {Step::kOther, "touch|a b.txt"},
      {Step::kOther, "mv|a b.txt|a c.txt"},
      {Step::kOther, "rm|long name 1.txt"},
      {Step::kOther, "mv|plain.txt|long name 0.txt"},        // takes LONGNA~1.TXT back
      {Step::kOther, "mv|long name 0.txt|long name 2.txt"},  // over another
      {Step::kOther, "mkdir|new dir\ntouch|NEWDIR~1"}}},
    {"own replacements and creates interleaved with others",
     {{Step::kOwnCreate, "A.TXT"},
      {Step::kOther, "touch|a b.txt"},
      {Step::kOwnReplace, "A.TXT"},
      {Step::kOwnCreate, "B.TXT"},
      {Step::kOther, "rm|A.TXT"},
      {Step::kOwnReplace, "AB~1.TXT"},
      {Step::kOwnCreate, "A.TXT"},
      {Step::kOther, "touch|c.txt\nrm|c.txt"},
      {Step::kOwnCreate, "C.TXT"}}},
};

/// The drive with the index on (true) or off: both must see C:\TMP as a
/// fresh read of it does, whatever changed it.
class DirectoryIndexWin32Test : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    UseDirectoryIndex(GetParam());
    if (GetParam()) StartTheIndex(drive_);
  }

  std::string Tmp() const { return drive_.Path("TMP"); }

  void Take(const Step& step) {
    if (step.kind != Step::kOther) return TakeOwnStep(step, Tmp());
    ASSERT_EQ(InAnotherProcess(Tmp(), step.argument), 0);
  }

  void ExpectWhatAFreshReadGives() { kal::platform::ExpectWhatAFreshReadGives(Tmp(), &seen_); }

  IndexedDrive drive_;
  std::set<std::string> seen_;  ///< every DOS name a fresh read gave
};

TEST_P(DirectoryIndexWin32Test, NamesAreThoseOfAFreshReadAfterEveryChange) {
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(sequence.title);
    fs::remove_all(fs::u8path(Tmp()));
    fs::create_directory(fs::u8path(Tmp()));
    seen_.clear();
    ExpectWhatAFreshReadGives();
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + sequence.steps[i].argument);
      Take(sequence.steps[i]);
      ExpectWhatAFreshReadGives();
    }
  }
}

TEST_P(DirectoryIndexWin32Test, ADirectoryReplacedOrMovedIsSeenUnderItsPath) {
  ASSERT_EQ(InAnotherProcess(Tmp(), "mkdir|SUB\ntouch|SUB\\a.txt"), 0);
  EXPECT_TRUE(ResolveDosPath({"TMP", "SUB", "A.TXT"}).exists());
  ASSERT_EQ(InAnotherProcess(Tmp(), "mv|SUB|OLD\nmkdir|SUB\ntouch|SUB\\b.txt"), 0);
  EXPECT_FALSE(ResolveDosPath({"TMP", "SUB", "A.TXT"}).exists());
  EXPECT_TRUE(ResolveDosPath({"TMP", "SUB", "B.TXT"}).exists());
  EXPECT_EQ(ResolveDosPath({"TMP", "OLD", "A.TXT"}).hostPath,
            JoinHostPath(JoinHostPath(Tmp(), "OLD"), "a.txt"));
}

INSTANTIATE_TEST_SUITE_P(IndexOnAndOff, DirectoryIndexWin32Test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& indexed) {
                           return indexed.param ? "Indexed" : "ReadEachTime";
                         });

/// The index itself: when it reads a directory again, and when it drops one.
class DirectoryIndexWin32Reads : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDirectoryIndex(true);
    StartTheIndex(drive_);
  }
  std::string Tmp() const { return drive_.Path("TMP"); }

  IndexedDrive drive_;
};

TEST_F(DirectoryIndexWin32Reads, OwnCreatesAndReplacementsKeepTheIndexAndOtherChangesDropIt) {
  EXPECT_FALSE(ResolveDosPath({"TMP", "ANSI", "X.TXT"}).exists());  // indexes the root and TMP
  ASSERT_EQ(MakeDosDirectory(ResolveDosPath({"TMP", "ANSI"})), HostCondition::kOk);
  EXPECT_FALSE(ResolveDosPath({"TMP", "ANSI", "X.TXT"}).exists());  // and ANSI
  ASSERT_EQ(MakeDosDirectory(ResolveDosPath({"KEEP"})), HostCondition::kOk);
  const uint64_t once = DirectoryReads();
  for (int i = 0; i < 50; ++i) {
    const std::string dosName = "F" + std::to_string(i) + ".TXT";
    const std::vector<std::string> name{"TMP", "ANSI", dosName};
    HostFile file;
    ASSERT_EQ(file.OpenNew(ResolveDosPath(name).hostPath), HostFailure{});
    ASSERT_EQ(file.Close(), HostCondition::kOk);
    const HostLocation made = ResolveDosPath(name);
    ASSERT_TRUE(made.exists());
    // A second name elsewhere, so that the output is replaced by a new file.
    ASSERT_TRUE(CreateHardLinkW(WideOf(JoinHostPath(drive_.Path("KEEP"), dosName)).c_str(),
                                WideOf(made.hostPath).c_str(), nullptr));
    ASSERT_EQ(file.OpenForWriting(made.hostPath).condition, HostCondition::kOk);
    ASSERT_EQ(file.Close(), HostCondition::kOk);
    EXPECT_TRUE(ResolveDosPath(name).exists());
  }
  EXPECT_EQ(DirectoryReads(), once);

  ASSERT_EQ(InAnotherProcess(JoinHostPath(Tmp(), "ANSI"), "touch|late.txt"), 0);
  EXPECT_TRUE(ResolveDosPath({"TMP", "ANSI", "LATE.TXT"}).exists());
  EXPECT_EQ(DirectoryReads(), once + 1);
  ASSERT_EQ(DeleteHostFile(JoinHostPath(Tmp(), "ANSI"), "F0.TXT"), HostCondition::kOk);
  EXPECT_FALSE(ResolveDosPath({"TMP", "ANSI", "F0.TXT"}).exists());
  EXPECT_EQ(DirectoryReads(), once + 2);

  UseDirectoryIndex(false);
  EXPECT_TRUE(ResolveDosPath({"TMP", "ANSI", "F1.TXT"}).exists());
  EXPECT_EQ(DirectoryReads(), once + 5);  // the root, TMP and ANSI each time
  UseDirectoryIndex(true);
}

/// What the program does between an input's lookup and open and the next
/// lookup, which another process's change follows.
struct LookupGap {
  std::string title;
  std::vector<std::string> looked;  ///< the path looked up before C:\TMP\A.TXT is opened
  std::function<void(OpenFile& input, const std::string& ansi)> gap;
  bool reused = false;  ///< the next lookup takes no reads of its own
  std::string made{};   ///< the DOS name of what the gap made in C:\TMP\ANSI
};

const std::vector<LookupGap> kLookupGaps = {
    {"nothing", {"TMP", "A.TXT"}, [](OpenFile&, const std::string&) {}, true},
    {"an own create",
     {"TMP", "A.TXT"},
     [](OpenFile&, const std::string& ansi) {
       ASSERT_EQ(HostFile().OpenNew(JoinHostPath(ansi, "OWN.TXT")).condition, HostCondition::kOk);
     },
     false,
     "OWN.TXT"},
    {"another lookup",
     {"TMP", "A.TXT"},
     [](OpenFile&, const std::string&) {
       EXPECT_TRUE(ResolveDosPath({"TMP", "B.TXT"}).exists());
     }},
    {"a listing, which shows what changed before it",
     {"TMP", "A.TXT"},
     [](OpenFile&, const std::string& ansi) {
       const std::string tmp = HostDirectoryOf(ansi);
       ASSERT_EQ(InAnotherProcess(tmp, "touch|listed.txt"), 0);
       HostCondition failure = HostCondition::kOk;
       const std::optional<std::vector<DosEntry>> listed = ListDosEntries(tmp, &failure);
       ASSERT_TRUE(listed);
       EXPECT_TRUE(std::any_of(listed->begin(), listed->end(), [](const DosEntry& entry) {
         return entry.dosName == "LISTED.TXT";
       }));
     }},
    {"a read of the input",
     {"TMP", "A.TXT"},
     [](OpenFile& input, const std::string&) {
       char byte = 0;
       std::size_t count = 0;
       ASSERT_EQ(input.Read(&byte, 1, &count), HostCondition::kOk);
     }},
    {"nothing, the input not in the directory looked up",
     {"TMP", "ANSI", "X.TXT"},
     [](OpenFile&, const std::string&) {}},
};

// The reads taken for an input's lookup stand for the lookup right after its
// open (an output's), and for no other: any other step between them lets the
// next lookup see what changed meanwhile, the program's own changes too.
TEST_F(DirectoryIndexWin32Reads, AnInputsLookupLendsItsReadsOnlyToTheLookupRightAfterItsOpen) {
  ASSERT_EQ(InAnotherProcess(Tmp(), "mkdir|ANSI\ntouch|A.TXT|B.TXT"), 0);
  const std::string ansi = JoinHostPath(Tmp(), "ANSI");
  EXPECT_FALSE(ResolveDosPath({"TMP", "ANSI", "X.TXT"}).exists());  // indexes ANSI
  for (std::size_t i = 0; i < kLookupGaps.size(); ++i) {
    const LookupGap& gap = kLookupGaps[i];
    SCOPED_TRACE(gap.title);
    const std::string late = "LATE" + std::to_string(i) + ".TXT";
    ResolveDosPath(gap.looked);
    HostFailure failure;
    const std::unique_ptr<OpenFile> input =
        HostFileSystem().Open(JoinHostPath(Tmp(), "A.TXT"), Access::kRead, &failure);
    ASSERT_NE(input, nullptr);
    gap.gap(*input, ansi);
    ASSERT_EQ(InAnotherProcess(ansi, "touch|" + late), 0);
    const uint64_t takes = DirectoryChangeTakes();
    const bool seen = ResolveDosPath({"TMP", "ANSI", late}).exists();
    EXPECT_EQ(DirectoryChangeTakes() == takes, gap.reused);
    if (!gap.reused) {
      EXPECT_TRUE(seen);
    }
    if (!gap.made.empty()) {
      EXPECT_TRUE(ResolveDosPath({"TMP", "ANSI", gap.made}).exists());
    }
    // The lookup after that one takes them afresh in every case.
    EXPECT_TRUE(ResolveDosPath({"TMP", "ANSI", late}).exists());
  }
}

// More changes than the room for them between two lookups: what they were
// is lost, so the names are read again.
TEST_F(DirectoryIndexWin32Reads, MoreChangesThanTheRoomForThemReadTheNamesAgain) {
  EXPECT_FALSE(ResolveDosPath({"TMP", "X.TXT"}).exists());
  ASSERT_EQ(InAnotherProcess(Tmp(), "many|3000|a long name of a file number "), 0);
  const uint64_t before = DirectoryReads();
  EXPECT_TRUE(ResolveDosPath({"TMP", "ALONGN~1.TXT"}).exists());
  EXPECT_EQ(DirectoryReads(), before + 1);
  HostCondition failure = HostCondition::kOk;
  EXPECT_EQ(ListDosEntries(Tmp(), &failure)->size(), 3000u);
}

// A directory moved away leaves its path to whatever comes there. (Under
// Wine a directory that a watch holds is removed only when the watch lets
// go of it, and a watch does not end when Linux removes its directory: the
// parent's watch tells of both.)
TEST_F(DirectoryIndexWin32Reads, ADirectoryMovedAwayLeavesItsPathToTheNextOne) {
  for (const std::string sub : {"SUB1", "SUB2"}) {
    const bool madeAgain = sub == "SUB2";
    SCOPED_TRACE(madeAgain ? "moved and made again" : "moved");
    const std::string old = "OLD" + sub.substr(3);
    ASSERT_EQ(InAnotherProcess(Tmp(), "mkdir|" + sub), 0);
    EXPECT_FALSE(ResolveDosPath({"TMP", sub, "X.TXT"}).exists());  // indexes it
    std::string changes = "mv|" + sub + "|" + old;
    if (madeAgain) changes += "\nmkdir|" + sub + "\ntouch|" + sub + "\\x.txt";
    ASSERT_EQ(InAnotherProcess(Tmp(), changes), 0);
    const HostLocation where = ResolveDosPath({"TMP", sub, "X.TXT"});
    EXPECT_EQ(where.exists(), madeAgain);
    EXPECT_EQ(where.condition, madeAgain ? HostCondition::kOk : HostCondition::kMissingPath);
    EXPECT_FALSE(ResolveDosPath({"TMP", old, "X.TXT"}).exists());
    // Under its new path it is the directory it was, and indexed as such.
    ASSERT_EQ(HostFile().OpenNew(ResolveDosPath({"TMP", old, "Y.TXT"}).hostPath).condition,
              HostCondition::kOk);
    EXPECT_TRUE(ResolveDosPath({"TMP", old, "Y.TXT"}).exists());
    EXPECT_FALSE(ResolveDosPath({"TMP", sub, "Y.TXT"}).exists());
  }
}

// The index holds a few directories; more of them come and go in turn.
TEST_F(DirectoryIndexWin32Reads, MoreDirectoriesThanTheIndexHoldsStayExact) {
  constexpr int kDirectories = 24;
  std::string made;
  for (int i = 1; i <= kDirectories; ++i) made += "mkdir|D" + std::to_string(i) + "\n";
  ASSERT_EQ(InAnotherProcess(Tmp(), made), 0);
  const auto path = [](int i, const std::string& name) {
    return std::vector<std::string>{"TMP", "D" + std::to_string(i), name};
  };
  for (int i = 1; i <= kDirectories; ++i) EXPECT_FALSE(ResolveDosPath(path(i, "X.TXT")).exists());
  for (int i = 1; i <= kDirectories; ++i)
    ASSERT_EQ(HostFile().OpenNew(ResolveDosPath(path(i, "X.TXT")).hostPath).condition,
              HostCondition::kOk);
  std::string late;
  for (int i = 1; i <= kDirectories; ++i) late += "touch|D" + std::to_string(i) + "\\late.txt\n";
  ASSERT_EQ(InAnotherProcess(Tmp(), late), 0);
  for (int i = 1; i <= kDirectories; ++i) {
    EXPECT_TRUE(ResolveDosPath(path(i, "X.TXT")).exists()) << i;
    EXPECT_TRUE(ResolveDosPath(path(i, "LATE.TXT")).exists()) << i;
  }
}

}  // namespace
}  // namespace kal::platform
