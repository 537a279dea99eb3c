// The bundled interpreter's host failures, through a file system in memory
// that fails on demand: each failing call gives its message where messages
// go, the exit status the caller goes by, and leaves the drive as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "platform/host/cp437.h"
#include "tests/fake_file_system.h"
#include "tests/test_support.h"

namespace kal {
namespace {

using platform::HostCondition;
using testing::FakeFileSystem;
using testing::FileCall;

/// What a standard stream (1 or 2) is given while the object lives.
class CapturedStream {
 public:
  // The members are initialised in their declared order, so the duplicate in saved_ is taken while
  // fd still leads to its old destination. The flush comes before dup2 so that text still buffered
  // in stdio goes to that destination and not into the capture.
  explicit CapturedStream(int fd) : fd_(fd), saved_(dup(fd)), file_(std::tmpfile()) {
    std::fflush(nullptr);
    dup2(fileno(file_), fd_);
  }
  // A copy would close the same saved descriptor and the same temporary file a second time.
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  ~CapturedStream() {
    Restore();
    std::fclose(file_);
  }
  /// Gives the stream back and returns what it was given.
  std::string Take() {
    // The stream is given back before the bytes are read, so whatever is written afterwards goes
    // to the real destination.
    Restore();
    std::string bytes;
    // The redirected descriptor shares its file position with file_, so after the run it stands
    // behind the last byte written. Without the rewind the loop would meet the end at once.
    std::rewind(file_);
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) bytes += static_cast<char>(c);
    return bytes;
  }

 private:
  // Setting saved_ to -1 marks the stream as given back. That lets the destructor call this again
  // after Take, and still restores the stream when Take was never reached.
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  int fd_;
  int saved_;
  std::FILE* file_;
};

struct Outcome {
  int status;
  std::string output;  ///< standard output
  std::string errors;  ///< standard error
};

/// Runs `/C line` on `files` (drive C: on the host only for the start).
Outcome RunOn(FakeFileSystem& files, const std::string& line) {
  testing::TempDrive drive;
  testing::EnvironmentEntry root("KALMIRON_DRIVE_C", drive.Root());
  testing::EnvironmentEntry locale("LC_ALL", "C.UTF-8");
  CapturedStream output(1);
  CapturedStream errors(2);
  const int status = command::RunInterpreter(files, {"/C", line});
  std::string errorBytes = errors.Take();
  return {status, output.Take(), std::move(errorBytes)};
}

// The redirection target as the fake file system names it: relative to the drive root and with
// forward slashes, where the command lines write C:\TMP\OUT.TXT.
constexpr std::string_view kTarget = "TMP/OUT.TXT";

struct FaultRow {
  const char* call;  ///< the host call that fails
  std::string line;
  FileCall kind;
  HostCondition condition;
  int status;
  std::string message;  ///< code page 437, with its CR LF
  bool onStandardError;
  // No value means the target is not compared. An empty string means it must exist without bytes,
  // as when opening fails after the file was created.
  std::optional<std::string> target;  ///< what the redirection target then holds
};

TEST(InterpreterFaults, EachFailingHostCallIsToldAndLeavesTheDriveAsItWas) {
  const std::string redirected = "DIR > C:\\TMP\\OUT.TXT";
  const std::vector<FaultRow> rows = {
      {"DIR: resolving the name", "DIR C:\\TMP", FileCall::kResolve, HostCondition::kNotReady, 1,
       "Laufwerk nicht bereit\r\n", false, std::nullopt},
      {"DIR: listing the directory", "DIR C:\\TMP", FileCall::kList,
       HostCondition::kUnreadableMedium, 1, "Allgemeiner Fehler\r\n", false, std::nullopt},
      {"MD: making the directory", "MD C:\\TMP\\NEU", FileCall::kMakeDirectory,
       HostCondition::kWriteProtected, 1,
       "Datentr\x84"
       "ger ist schreibgesch\x81"
       "tzt\r\n",
       false, std::nullopt},
      {"redirection: creating the target", redirected, FileCall::kCreate,
       HostCondition::kAccessRefused, 1, "Zugriff verweigert\r\n", true, std::nullopt},
      {"redirection: opening the target", redirected, FileCall::kOpen,
       HostCondition::kSharingViolation, 1, "Fehler bei gemeinsamem Zugriff\r\n", true, ""},
      {"redirection: cutting the target", redirected, FileCall::kTruncate,
       HostCondition::kWriteProtected, 1,
       "Datentr\x84"
       "ger ist schreibgesch\x81"
       "tzt\r\n",
       true, ""},
      {"redirection: writing a full disk", redirected, FileCall::kWrite, HostCondition::kDiskFull,
       61,
       "Datentr\x84"
       "ger voll\r\n",
       true, ""},
      {"redirection: writing, another failure", redirected, FileCall::kWrite,
       HostCondition::kWriteFault, 75, "Allgemeiner Fehler\r\n", true, ""},
      {"redirection: closing the target", redirected, FileCall::kClose, HostCondition::kDiskFull,
       61,
       "Datentr\x84"
       "ger voll\r\n",
       true, std::nullopt},
  };
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.call);
    FakeFileSystem files;
    files.AddDirectory("TMP");
    files.AddFile("TMP/A.TXT", "abc");
    files.Fail(row.kind, 1, row.condition);
    const Outcome outcome = RunOn(files, row.line);
    EXPECT_EQ(outcome.status, row.status);
    // Standard error is in the locale's character set, standard output (not
    // a person's terminal here) in code page 437.
    if (row.onStandardError) {
      const std::string text = row.message.substr(0, row.message.size() - 2);
      EXPECT_EQ(outcome.errors, platform::Cp437ToUtf8(text) + "\r\n");
    } else {
      EXPECT_EQ(outcome.output, row.message);
    }
    if (row.onStandardError) {
      EXPECT_EQ(outcome.output, "");
    }
    EXPECT_GE(files.Calls(row.kind), 1);
    EXPECT_EQ(files.Bytes("TMP/A.TXT"), "abc");
    EXPECT_EQ(files.Bytes("TMP/NEU"), std::nullopt);
    if (row.target) {
      EXPECT_EQ(files.Bytes(std::string(kTarget)), row.target);
    }
    if (row.kind == FileCall::kCreate) {
      EXPECT_EQ(files.Bytes(std::string(kTarget)), std::nullopt);
    }
  }
}

TEST(InterpreterFaults, TheListingAndTheNewDirectoryComeFromTheFileSystemGiven) {
  FakeFileSystem files;
  files.AddDirectory("TMP");
  files.AddFile("TMP/A.TXT", "abc");
  files.SetFreeBytes(1234567);
  const Outcome listed = RunOn(files, "DIR C:\\TMP > C:\\TMP\\OUT.TXT");
  EXPECT_EQ(listed.status, 0) << listed.errors;
  const std::vector<std::string> lines = testing::CrLfLines(*files.Bytes(std::string(kTarget)));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("A        TXT             3 ");
  }));
  EXPECT_TRUE(lines.back().ends_with(" 1.234.567 Byte frei")) << lines.back();

  // MD makes the directory where its one lookup found the name.
  const int lookups = files.Calls(FileCall::kResolve);
  EXPECT_EQ(RunOn(files, "MD C:\\TMP\\NEU").status, 0);
  EXPECT_EQ(files.Calls(FileCall::kMakeDirectory), 1);
  EXPECT_EQ(files.Calls(FileCall::kResolve), lookups + 1);
  const Outcome again = RunOn(files, "MD C:\\TMP\\NEU");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.output, "Verzeichnis existiert bereits\r\n");
}

}  // namespace
}  // namespace kal
