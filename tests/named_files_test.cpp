// Files named on the command line, as a file manager's "open with" gives them:
// the real kalmiron converts each into a folder ANSI beside it, under its own
// name, with the bytes of the filter, by the output rules of a pass, with a
// lock on that folder alone and no drive, screen or listing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_pane.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::Hex;
using testing::ReadHostFile;
using testing::RunBinary;
using testing::RunResult;
using testing::TempDirectory;
using testing::TreeSnapshot;
using testing::Utf16;
using testing::WriteHostFile;

const std::string kText = Utf16(
    "Gr\xFC\xDF"
    "e\r\naus der Datei\r\n");
const std::string kEuro = Utf16("4,99 ") + Hex("AC 20 0D 00 0A 00");

class NamedFiles : public ::testing::Test {
 protected:
  void SetUp() override { homeBefore_ = TreeSnapshot(home_.Root()); }
  void TearDown() override { EXPECT_EQ(TreeSnapshot(home_.Root()), homeBefore_); }

  /// kalmiron with `arguments`, run in the folder `files_`, with no drive and
  /// nothing on standard input.
  RunResult Run(const std::vector<std::string>& arguments) const {
    std::string command = "cd " + testing::ShellQuoted(files_.Root()) + " && " +
                          testing::ShellQuoted(testing::kProgram);
    for (const std::string& argument : arguments) command += " " + testing::ShellQuoted(argument);
    return RunBinary("/bin/sh", {"-c", command + " < /dev/null"},
                     {{"KALMIRON_DRIVE_C", ""}, {"HOME", home_.Root()}, {"XDG_DATA_HOME", ""}});
  }
  /// What the filter makes of `path`.
  static std::string Filtered(const std::string& path) {
    return RunBinary(testing::kProgram, {"--convert", path}, {}).out;
  }
  std::string Path(const std::string& relative) const { return files_.Path(relative); }
  /// Writes a file of the user's, its folders made.
  void Write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    WriteHostFile(Path(relative), bytes);
  }

  TempDirectory files_;  ///< the user's files
  TempDirectory home_;   ///< where a default drive would be made
  std::string homeBefore_;
};

TEST_F(NamedFiles, EachFileGoesIntoTheFolderAnsiBesideItUnderItsOwnName) {
  Write("Export_Kunden_2026-01.txt", kText);
  Write("sub dir/brief ä.TXT", Utf16("zwei\r\n", true));
  Write("deep/er/x.txt", kText);
  fs::create_directories(Path("deep/er/ANSI"));
  Write("deep/er/ANSI/x.txt", std::string(100000, 'o'));  // replaced
  const RunResult result = Run({"Export_Kunden_2026-01.txt", Path("sub dir/brief ä.TXT"),
                                "./deep/er/x.txt", "deep/er/x.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "kalmiron: 4 file(s) converted\n");
  for (const auto& [input, copy] : std::map<std::string, std::string>{
           {"Export_Kunden_2026-01.txt", "ANSI/Export_Kunden_2026-01.txt"},
           {"sub dir/brief ä.TXT", "sub dir/ANSI/brief ä.TXT"},
           {"deep/er/x.txt", "deep/er/ANSI/x.txt"}}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(ReadHostFile(Path(copy)), Filtered(Path(input)));
  }
  EXPECT_EQ(testing::HostEntries(Path("ANSI")),
            std::vector<std::string>{"Export_Kunden_2026-01.txt"});
}

TEST_F(NamedFiles, AFileThatCannotBeReadIsToldAndTheRestAreConverted) {
  Write("a.txt", kText);
  Write("euro.txt", kEuro);
  Write("joined.txt", Utf16("a\nb\n"));
  fs::create_directories(Path("folder"));
  struct Case {
    std::vector<std::string> files;
    int status;
    std::string err;
  };
  const std::string euroLine =
      "kalmiron: euro.txt: 1 character beyond U+00FF came out as other bytes: U+20AC in line 1 "
      "(--windows-1252 writes it as Windows does)\n";
  const std::string joinedLine =
      "kalmiron: joined.txt: lines ending in LF without CR were joined (--windows-1252 keeps such "
      "lines)\n";
  const std::string missingLine = "kalmiron: gone.txt: no such file (run-time error 53)\n";
  const std::string folderLine = "kalmiron: folder: is a directory (run-time error 75)\n";
  const Case cases[] = {
      {{"a.txt"}, 0, "kalmiron: 1 file(s) converted\n"},
      {{"joined.txt"}, 0, joinedLine + "kalmiron: 1 file(s) converted\n"},
      {{"euro.txt", "a.txt"}, 3, euroLine + "kalmiron: 2 file(s) converted\n"},
      {{"gone.txt", "a.txt", "folder", "euro.txt"},
       53,
       missingLine + folderLine + euroLine + "kalmiron: 2 file(s) converted\n"},
      {{"folder", "gone.txt"}, 75, folderLine + missingLine + "kalmiron: 0 file(s) converted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.files));
    fs::remove_all(Path("ANSI"));
    const RunResult result = Run(c.files);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    if (std::find(c.files.begin(), c.files.end(), "a.txt") != c.files.end()) {
      EXPECT_EQ(ReadHostFile(Path("ANSI/a.txt")), Filtered(Path("a.txt")));
    }
  }
  // Nothing readable: no folder is made.
  fs::remove_all(Path("ANSI"));
  EXPECT_EQ(Run({"gone.txt", "folder"}).status, 53);
  EXPECT_FALSE(fs::exists(Path("ANSI")));
  EXPECT_FALSE(fs::exists(Path("folder/ANSI")));
}

// The copy is written as a pass writes its outputs: a link or a second name
// at the copy's name is replaced and keeps what it reaches; the input itself,
// by any name, is never written (55).
TEST_F(NamedFiles, TheCopyFollowsTheOutputRulesAndNeverWritesItsInput) {
  const std::string outside = home_.Path("user.txt");
  const std::string kept =
      "nicht zu \xFC"
      "berschreiben";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    int status;
  };
  const std::vector<Case> cases = {
      {"a symbolic link to a file elsewhere",
       [&] { fs::create_symlink(outside, Path("ANSI/a.txt")); }, 0},
      {"a hard link of a file elsewhere",
       [&] { fs::create_hard_link(outside, Path("ANSI/a.txt")); }, 0},
      {"a symbolic link to a named pipe",
       [&] {
         ASSERT_EQ(mkfifo(home_.Path("pipe").c_str(), 0644), 0);
         fs::create_symlink(home_.Path("pipe"), Path("ANSI/a.txt"));
       },
       0},
      {"a symbolic link to the input", [&] { fs::create_symlink("../a.txt", Path("ANSI/a.txt")); },
       55},
      {"a hard link of the input", [&] { fs::create_hard_link(Path("a.txt"), Path("ANSI/a.txt")); },
       55},
      {"the folder a link to the input's own",
       [&] {
         fs::remove(Path("ANSI"));
         fs::create_directory_symlink(".", Path("ANSI"));
       },
       55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("ANSI"));
    fs::create_directories(Path("ANSI"));
    Write("a.txt", kText);
    WriteHostFile(outside, kept);
    fs::remove(home_.Path("pipe"));
    c.prepare();
    homeBefore_ = TreeSnapshot(home_.Root());
    const RunResult result = Run({"a.txt"});
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(ReadHostFile(Path("a.txt")), kText);
    EXPECT_EQ(ReadHostFile(outside), kept);
    if (c.status == 0) {
      const bool plain = fs::is_regular_file(fs::symlink_status(Path("ANSI/a.txt"))) &&
                         fs::hard_link_count(Path("ANSI/a.txt")) == 1;
      EXPECT_TRUE(plain);
      if (plain) {
        EXPECT_EQ(ReadHostFile(Path("ANSI/a.txt")), Filtered(Path("a.txt")));
      }
    } else {
      EXPECT_EQ(result.err,
                "kalmiron: ANSI/a.txt: is the file the output goes to (run-time "
                "error 55)\nkalmiron: 0 file(s) converted\n");
    }
  }
}

// The folder a copy goes into is held while it is written, by its identity:
// another kalmiron holding it (its pass's ANSI, through a link too) keeps
// that copy from being written, and the other files are still converted.
TEST_F(NamedFiles, AFolderHeldByAnotherKalmironIsToldAndLeftAlone) {
  Write("one/a.txt", kText);
  Write("two/b.txt", kText);
  fs::create_directories(home_.Path("held"));
  fs::create_directory_symlink(home_.Path("held"), Path("one/ANSI"));
  homeBefore_ = TreeSnapshot(home_.Root());
  const int held = open(home_.Path("held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const RunResult result = Run({"one/a.txt", "two/b.txt"});
  close(held);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalmiron: directory one/ANSI is in use by another running kalmiron\n"
            "kalmiron: 1 file(s) converted\n");
  EXPECT_EQ(ReadHostFile(Path("two/ANSI/b.txt")), Filtered(Path("two/b.txt")));
  // The folder was not written while held, and is once it is free.
  const RunResult again = Run({"one/a.txt"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadHostFile(home_.Path("held/a.txt")), Filtered(Path("one/a.txt")));
  homeBefore_ = TreeSnapshot(home_.Root());
}

// The desktop entry that a file manager's "open with" runs: valid, in a
// terminal, with the files as arguments; and installed where menus find it.
TEST(DesktopEntry, IsValidRunsTheProgramOnTheFilesAndIsInstalled) {
  const std::string entry = KALMIRON_SOURCE_DIR "/kalmiron.desktop";
  const RunResult validated = RunBinary("/usr/bin/desktop-file-validate", {entry}, {});
  EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
  EXPECT_EQ(validated.out + validated.err, "");
  const std::string text = ReadHostFile(entry).value_or("");
  EXPECT_NE(text.find("\nTerminal=true\n"), std::string::npos) << text;
  std::smatch exec;
  ASSERT_TRUE(std::regex_search(text, exec, std::regex("\nExec=kalmiron %F\n")));

  TempDirectory prefix;
  const RunResult installed = RunBinary(
      "/usr/bin/cmake", {"--install", KALMIRON_BINARY_DIR, "--prefix", prefix.Root()}, {});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_EQ(ReadHostFile(prefix.Path("share/applications/kalmiron.desktop")), text);
  // As the file manager runs it: the installed program on the path, %F the files.
  fs::create_directories(prefix.Path("files"));
  WriteHostFile(prefix.Path("files/a b.txt"), kText);
  const RunResult opened = RunBinary(
      "/bin/sh", {"-c", "kalmiron \"$@\" < /dev/null", "sh", prefix.Path("files/a b.txt")},
      {{"PATH", prefix.Path("bin") + ":/usr/bin:/bin"}, {"KALMIRON_DRIVE_C", ""}});
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(ReadHostFile(prefix.Path("files/ANSI/a b.txt")),
            RunBinary(testing::kProgram, {"--convert", prefix.Path("files/a b.txt")}, {}).out);
}

}  // namespace
}  // namespace kal
