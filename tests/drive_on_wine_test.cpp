// The Windows build's kalmiron.exe under Wine against build/kalmiron, each on
// a drive made the same way, keys from standard input and the transcript to a
// file: names that Win32 would normalise, take for a device or cut at 260
// characters, and links at the outputs and the scratch files. Both hosts
// leave the same drive (every name, link and byte), the same transcript and
// the same exit status, and no file but the outputs is changed. Runs only
// where the Windows build (build-windows/, or KALMIRON_WINDOWS_BUILD) has
// linked kalmiron.exe.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/utf16_text.h"
#include "tests/wine_build.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::ReadHostFile;
using testing::RunResult;
using testing::TempDirectory;
using testing::Utf16;
using testing::WindowsBuild;
using testing::WindowsPath;
using testing::WinePrefix;
using testing::WriteHostFile;

/// Everything below `root`, an entry a line, links not followed: a
/// directory with a slash, a link with its target, a file with its bytes.
std::string DriveContents(const std::string& root) {
  std::vector<std::string> lines;
  for (auto entry = fs::recursive_directory_iterator(root);
       entry != fs::recursive_directory_iterator(); ++entry) {
    const std::string name = fs::relative(entry->path(), root).string();
    if (entry->is_symlink()) {
      lines.push_back(name + " -> " + fs::read_symlink(entry->path()).string());
    } else if (entry->is_directory()) {
      lines.push_back(name + "/");
    } else {
      lines.push_back(name + ": " + ReadHostFile(entry->path()).value_or("(unreadable)"));
    }
  }
  std::sort(lines.begin(), lines.end());
  std::string contents;
  for (const std::string& line : lines) contents += line + "\n";
  return contents;
}

/// One drive, as each host leaves it.
struct DriveCase {
  const char* name;
  /// Makes the drive below the host directory given (which exists, with TMP).
  std::function<void(const std::string& root)> make;
  /// The drive root below the case's directory ("" for the directory itself).
  std::string below = {};
  /// Names the drive to Wine by a `\\?\` path.
  bool prefixed = false;
};

void PrintTo(const DriveCase& drive, std::ostream* out) { *out << drive.name; }

void Text(const std::string& path, const std::string& latin1) {
  WriteHostFile(path, Utf16(latin1));
}

// A root path far beyond 260 characters.
const std::string kLongRoot = std::string(200, 'l') + "/" + std::string(190, 'w');

const DriveCase kCases[] = {
    {"a trailing blank stays",
     [](const std::string& root) {
       Text(root + "/TMP/X.TXT ", "mit Blank");
       Text(root + "/TMP/X.TXT", "ohne Blank");
     }},
    {"device names are files",
     [](const std::string& root) {
       for (const char* name :
            {"CON.TXT", "NUL.TXT", "AUX.TXT", "PRN.TXT", "COM1.TXT", "LPT1.TXT", "con .txt"})
         Text(root + "/TMP/" + name, std::string("Text von ") + name);
     }},
    {"a root of 400 characters",
     [](const std::string& root) { Text(root + "/TMP/LANG.TXT", "langer Weg"); }, kLongRoot},
    {"a root named by a \\\\?\\ path",
     [](const std::string& root) { Text(root + "/TMP/A.TXT", "eins"); }, "", true},
    {"an output that is a link is replaced, not written through",
     [](const std::string& root) {
       Text(root + "/TMP/A.TXT", "eins");
       Text(root + "/TMP/B.TXT", "zwei");
       fs::create_directory(root + "/TMP/ANSI");
       fs::create_symlink("../B.TXT", root + "/TMP/ANSI/A.TXT");
     }},
    {"scratch files that are links lose only their names",
     [](const std::string& root) {
       Text(root + "/TMP/A.TXT", "eins");
       WriteHostFile(root + "/LISTE.DOC", "Liste des Nutzers");
       WriteHostFile(root + "/NAMEN.DOC", "Namen des Nutzers");
       fs::create_symlink("../LISTE.DOC", root + "/TMP/DIRLIST.TMP");
       fs::create_symlink("../NAMEN.DOC", root + "/TMP/DIRTXT.TMP");
     }},
    {"an input that is a link is read through it, inside the drive or out",
     [](const std::string& root) {
       Text(root + "/TMP/A.TXT", "eins");
       Text(root + "/DRAUSSEN.DOC",
            "drau\xdf"
            "en");
       fs::create_symlink("A.TXT", root + "/TMP/B.TXT");
       fs::create_symlink("../DRAUSSEN.DOC", root + "/TMP/C.TXT");
     }},
    {"an output hard-linked to the open input is error 55",
     [](const std::string& root) {
       Text(root + "/TMP/A.TXT", "eins");
       fs::create_directory(root + "/TMP/ANSI");
       fs::create_hard_link(root + "/TMP/A.TXT", root + "/TMP/ANSI/A.TXT");
     }},
};

class DriveOnWine : public ::testing::TestWithParam<DriveCase> {
 protected:
  void SetUp() override {
    const std::string program = WindowsBuild() + "/kalmiron.exe";
    if (!testing::WindowsBuildRequired() && !fs::exists(program))
      GTEST_SKIP() << "not run: " << program << " is not built";
    ASSERT_TRUE(fs::exists(program)) << program << " is not built";
    wine_ = testing::WineLoader();
    ASSERT_FALSE(wine_.empty()) << "wine64 is not installed";
  }

  /// The drive of this case for `host`, made, with its root.
  std::string MakeDrive(const std::string& host) {
    std::string root = JoinedRoot(dir_.Path(host));
    fs::create_directories(root + "/TMP");
    GetParam().make(root);
    return root;
  }
  std::string JoinedRoot(const std::string& directory) const {
    return GetParam().below.empty() ? directory : directory + "/" + GetParam().below;
  }

  std::string wine_;
  TempDirectory dir_;
};

TEST_P(DriveOnWine, LeavesWhatLinuxLeaves) {
  const std::string linuxRoot = MakeDrive("linux");
  const std::string windowsRoot = MakeDrive("windows");
  const std::string before = DriveContents(linuxRoot);

  const RunResult onLinux =
      testing::RunBinary(testing::kProgram, {}, {{"KALMIRON_DRIVE_C", linuxRoot}}, "\x1b");
  // Wine's first start in a new prefix takes a while.
  const RunResult onWine =
      testing::StartedBinary(
          wine_, {WindowsBuild() + "/kalmiron.exe"},
          {{"KALMIRON_DRIVE_C", (GetParam().prefixed ? "\\\\?\\" : "") + WindowsPath(windowsRoot)},
           {"WINEDEBUG", "-all"},
           {"WINEPREFIX", WinePrefix()},
           {"COMSPEC", ""},
           {"LC_ALL", "C.UTF-8"}},
          "\x1b")
          .Wait(120);

  EXPECT_EQ(onWine.status, onLinux.status) << onWine.err;
  EXPECT_EQ(onWine.out, onLinux.out);
  EXPECT_EQ(DriveContents(windowsRoot), DriveContents(linuxRoot));
  // Every file that was there and is no output of the pass keeps its bytes.
  for (std::size_t start = 0, end; (end = before.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = before.substr(start, end - start);
    if (line.rfind("TMP/ANSI/", 0) == 0 || line.find(": ") == std::string::npos) continue;
    EXPECT_NE(DriveContents(windowsRoot).find(line + "\n"), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DriveOnWine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DriveCase>& tested) {
                           std::string name;
                           for (const char* c = tested.param.name; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace kal
