#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/host_win32.h"
#include "platform/process/child_process.h"

namespace kal::platform {
namespace {

namespace fs = std::filesystem;

// The variable that makes this test program, started as a child, do one
// thing: end with the code it holds, after writing its working directory.
constexpr const char* kChildCode = "KALMIRON_TEST_CHILD_CODE";
constexpr const char* kChildNote = "KALMIRON_TEST_CHILD_NOTE";

// The child's part: does nothing in a normal run.
TEST(ChildHelper, EndsWithTheCodeAsked) {
  const char* code = std::getenv(kChildCode);
  if (code == nullptr) GTEST_SKIP() << "only as a child";
  if (const char* note = std::getenv(kChildNote)) {
    std::ofstream(note) << fs::current_path().string();
  }
  ExitProcess(static_cast<UINT>(std::strtoul(code, nullptr, 16)));
}

std::string ThisProgram() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return Utf8Of(std::wstring_view(path, length));
}

// Runs this program as a child ending with `code` (hex) and waits for its end.
ChildEvents RunChild(const std::string& code, const std::string& directory = ".") {
  SetEnvironmentVariableA(kChildCode, code.c_str());
  ChildProcess child;
  int failure = 0;
  EXPECT_EQ(child.Start({ThisProgram(), "--gtest_filter=ChildHelper.EndsWithTheCodeAsked",
                         directory, /*pseudoTerminal=*/false},
                        &failure),
            StartResult::kStarted);
  ChildEvents end;
  while (!end.ended) end = child.Await(false, -1);
  SetEnvironmentVariableA(kChildCode, nullptr);
  return end;
}

// The end code comes as a POSIX status would: the low byte of an exit, and
// the signal that stands for a Ctrl-C or a fault.
TEST(ChildProcessWin32, TheEndCodeIsAStatusOrASignal) {
  struct Case {
    std::string code;
    int exitStatus;
    int endSignal;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"0", 0, 0},
           {"3D", 61, 0},
           {"12C", 44, 0},  // 300
           {"C000013A", 0, SIGINT},
           {"C0000005", 0, SIGSEGV},
       }) {
    SCOPED_TRACE(c.code);
    const ChildEvents end = RunChild(c.code);
    EXPECT_EQ(end.exitStatus, c.exitStatus);
    EXPECT_EQ(end.endSignal, c.endSignal);
    EXPECT_FALSE(end.screen.has_value());  // off the console nothing is read back
  }
}

TEST(ChildProcessWin32, StartsInTheDirectoryAsked) {
  const fs::path directory = fs::temp_directory_path() / "kalmiron-child-dir";
  fs::create_directories(directory);
  const fs::path note = fs::temp_directory_path() / "kalmiron-child-note";
  fs::remove(note);
  SetEnvironmentVariableA(kChildNote, note.string().c_str());
  RunChild("0", directory.string());
  SetEnvironmentVariableA(kChildNote, nullptr);
  std::string seen;
  std::getline(std::ifstream(note), seen);
  EXPECT_TRUE(fs::equivalent(seen, directory)) << seen;
  fs::remove(note);
  fs::remove(directory);
}

TEST(ChildProcessWin32, AProgramThatIsNotThereCannotStart) {
  ChildProcess child;
  const fs::path missing = fs::temp_directory_path() / "kalmiron-no-such-program.exe";
  int failure = 0;
  EXPECT_EQ(child.Start({missing.string(), "/C dir", ".", false}, &failure),
            StartResult::kCannotStart);
  EXPECT_EQ(failure, static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(child.Await(false, 0).ended);
}

}  // namespace
}  // namespace kal::platform
