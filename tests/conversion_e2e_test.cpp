// The real kalmiron on a temporary drive, with keys from a file and the screen
// characters going to a file, as a script would run it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/utf16_text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kal::testing::Utf16;

std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHostFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
  int status = -1;  // exit status, or -1 when it did not exit by itself
  std::string output;
};

// A drive C: in a fresh temporary directory.
class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kalmiron-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "drive");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Drive() const { return root_ / "drive"; }

  // Runs build/kalmiron with `keys` as standard input and, when given, COMSPEC.
  Outcome Run(const std::string& keys, const std::string& comspec = "") {
    WriteHostFile(root_ / "keys", keys);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view text = *entry;
      if (!text.starts_with("KALMIRON_DRIVE_C=") && !text.starts_with("COMSPEC=")) environment.emplace_back(text);
    }
    environment.push_back("KALMIRON_DRIVE_C=" + Drive().string());
    if (!comspec.empty()) environment.push_back("COMSPEC=" + comspec);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string program = KALMIRON_BINARY_DIR "/kalmiron";
    const std::string keysPath = (root_ / "keys").string();
    const std::string outputPath = (root_ / "output").string();
    const std::string errorsPath = (root_ / "errors").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, keysPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The interpreter's complaints go to standard error; they stay out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << program;
      return outcome;
    }
    // A hang is a failure, not a stuck test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "kalmiron did not end";
        return outcome;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.output = ReadHostFile(outputPath);
    return outcome;
  }

  // The names in the drive's TMP directory, as the host sees them.
  std::vector<std::string> TmpEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Drive() / "TMP")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

// Counts the occurrences of `what` in `text`.
int Occurrences(std::string_view text, std::string_view what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_F(ProgramRun, ConvertsEveryTxtFileOfTmp) {
  fs::create_directories(Drive() / "TMP");
  struct File {
    std::string hostName, content, dosName, converted;
  };
  const std::vector<File> files{
      {"NOTES.TXT", Utf16("Gr\xFC\xDF" "e\r\n\xC4rger \xFC" "ber \xD6l\r\n", false), "NOTES.TXT",
       "Gr\xFC\xDF" "e\r\n\xC4rger \xFC" "ber \xD6l\r\n\r\n"},
      {"lower.txt", Utf16("Hallo", true), "LOWER.TXT", "Hallo\r\n"},
      {"langerdateiname.txt", Utf16("lang\r\n", false), "LANGER~1.TXT", "lang\r\n\r\n"},
  };
  for (const File& file : files) WriteHostFile(Drive() / "TMP" / file.hostName, file.content);
  WriteHostFile(Drive() / "TMP" / "DATA.BIN", Utf16("binary", false));

  const Outcome outcome = Run("\x1b");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  std::vector<std::string> converted;
  for (const auto& entry : fs::directory_iterator(Drive() / "TMP" / "ANSI")) converted.push_back(entry.path().filename().string());
  std::sort(converted.begin(), converted.end());
  EXPECT_EQ(converted, (std::vector<std::string>{"LANGER~1.TXT", "LOWER.TXT", "NOTES.TXT"}));
  for (const File& file : files) {
    EXPECT_EQ(ReadHostFile(Drive() / "TMP" / "ANSI" / file.dosName), file.converted) << file.hostName;
    EXPECT_EQ(ReadHostFile(Drive() / "TMP" / file.hostName), file.content) << file.hostName << " changed";
  }
  // The listing and the name list file are gone; the inputs are untouched.
  EXPECT_EQ(TmpEntries(), (std::vector<std::string>{"ANSI", "DATA.BIN", "NOTES.TXT", "langerdateiname.txt", "lower.txt"}));
  EXPECT_EQ(Occurrences(outcome.output, "Fertig!"), 1);
}

TEST_F(ProgramRun, SecondPassConvertsAgainPastTheDirectoryMessage) {
  fs::create_directories(Drive() / "TMP" / "ANSI");
  WriteHostFile(Drive() / "TMP" / "NOTES.TXT", Utf16("eins\r\nzwei", false));
  WriteHostFile(Drive() / "TMP" / "ANSI" / "NOTES.TXT", std::string(5000, 'x'));  // a longer old output

  const Outcome outcome = Run("\r\x1b");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(ReadHostFile(Drive() / "TMP" / "ANSI" / "NOTES.TXT"), "eins\r\nzwei\r\n");
  EXPECT_EQ(Occurrences(outcome.output, "Verzeichnis existiert bereits"), 2);
  EXPECT_EQ(Occurrences(outcome.output, "Fertig!"), 2);
  EXPECT_EQ(TmpEntries(), (std::vector<std::string>{"ANSI", "NOTES.TXT"}));
}

TEST_F(ProgramRun, FailuresEndWithTheirErrorNumber) {
  struct Case {
    const char* what;
    bool tmp;
    std::string comspec;
    int status;
    std::string message;
  };
  const std::vector<Case> cases{
      {"C:\\TMP missing", false, "", 76, "Pfad nicht gefunden"},
      {"COMSPEC names a missing file", true, "C:\\NOPE\\COMMAND.COM", 5, "Unzul\x84ssiger Funktionsaufruf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Drive() / "TMP");
    if (c.tmp) fs::create_directories(Drive() / "TMP");
    const Outcome outcome = Run("\x1b", c.comspec);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
  }
}

}  // namespace
