// No name reaches the terminal as a command: every line on standard error and
// every answer of the command line shows a host name with its control bytes,
// the bytes that are no UTF-8 and the characters the locale lacks written as
// "\xHH", under a UTF-8 and a Latin-1 locale.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::RunBinary;
using testing::RunResult;
using testing::TempDrive;
using testing::WriteHostFile;

/// A name as a hostile user gives it, and how the lines must show it.
struct HostileName {
  std::string label;
  std::string bytes;
  std::string shownUtf8;    ///< under a UTF-8 locale
  std::string shownLatin1;  ///< under an ISO-8859-1 locale
  bool oneEntry = true;     ///< short enough for one directory entry
};

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

const std::vector<HostileName>& HostileNames() {
  static const std::vector<HostileName> names{
      {"title and clear", "\x1B]2;PWNED\x07\x1B[2J", "\\x1B]2;PWNED\\x07\\x1B[2J",
       "\\x1B]2;PWNED\\x07\\x1B[2J"},
      {"bell", "a\x07z", "a\\x07z", "a\\x07z"},
      {"carriage return", "a\rz", "a\\x0Dz", "a\\x0Dz"},
      {"line feed", "a\nz", "a\\x0Az", "a\\x0Az"},
      {"delete", "a\x7Fz", "a\\x7Fz", "a\\x7Fz"},
      {"no UTF-8", "a\xFF\xC3z", "a\\xFF\\xC3z", "a\\xFF\\xC3z"},
      {"C1 control in UTF-8",
       "a\xC2\x9B"
       "2J",
       "a\\xC2\\x9B2J", "a\\xC2\\x9B2J"},
      {"umlaut and euro",
       "\xC3\xA4"
       "b\xE2\x82\xAC",
       "\xC3\xA4"
       "b\xE2\x82\xAC",
       "\xE4"
       "b\\xE2\\x82\\xAC"},
      {"backslash before x", "a\\x1B\\z", "a\\x5Cx1B\\z", "a\\x5Cx1B\\z"},
      {"4,000 bytes", Repeated("\x1B[2J", 1000), Repeated("\\x1B[2J", 1000),
       Repeated("\\x1B[2J", 1000), false},
  };
  return names;
}

/// The first byte of `text` that a terminal could take for a command: a C0
/// control but the line end (LF, or CR LF), DEL, and a C1 control: the
/// bytes 0x80-0x9F in a Latin-1 locale, their UTF-8 forms in a UTF-8 one.
/// Empty when there is none.
std::string CommandByte(const std::string& text, bool latin1) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool lineEnd =
        byte == '\n' || (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
    const bool c1 = latin1 ? byte >= 0x80 && byte <= 0x9F
                           : byte == 0xC2 && at + 1 < text.size() &&
                                 static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if ((byte < 0x20 && !lineEnd) || byte == 0x7F || c1) {
      return "byte " + std::to_string(byte) + " at " + std::to_string(at);
    }
  }
  return {};
}

/// One line that can show a name: how to make the program show `name`, and
/// the text (with the name shown as `shown`) the run must write.
struct NameLine {
  std::string label;
  bool needsOneEntry;  ///< the name is that of one directory entry
  std::function<RunResult(TempDrive&, const std::string& name,
                          std::map<std::string, std::string>& environment)>
      run;
  std::function<std::string(TempDrive&, const std::string& shown)> expected;
  bool onStandardOutput = false;
};

/// A UTF-16 text with one character beyond U+00FF, which gets a per-file line.
std::string EuroText() { return testing::Hex("FF FE 41 00 AC 20 0D 00 0A 00"); }

std::vector<NameLine> NameLines() {
  const auto pass = [](std::map<std::string, std::string>& environment) {
    return RunBinary(testing::kProgram, {}, environment, "\x1B");
  };
  return {
      {"the host cause of a directory in TMP", true,
       [pass](TempDrive& drive, const std::string& name, auto& environment) {
         std::filesystem::create_directory(drive.Path("TMP/X" + name + ".txt"));
         return pass(environment);
       },
       [](TempDrive& drive, const std::string& shown) {
         return drive.Path("TMP/X") + shown + ".txt";
       }},
      {"the per-file line of a pass", true,
       [pass](TempDrive& drive, const std::string& name, auto& environment) {
         WriteHostFile(drive.Path("TMP/X" + name + ".txt"), EuroText());
         return pass(environment);
       },
       [](TempDrive&, const std::string& shown) { return " (X" + shown + ".txt): "; }},
      {"the filter's per-file line", true,
       [](TempDrive& drive, const std::string& name, auto& environment) {
         WriteHostFile(drive.Path("X" + name), EuroText());
         return RunBinary(testing::kProgram, {"--convert", drive.Path("X" + name)}, environment);
       },
       [](TempDrive& drive, const std::string& shown) {
         return "kalmiron: " + drive.Path("X") + shown + ": ";
       }},
      {"the filter's line of a file it cannot read", false,
       [](TempDrive& drive, const std::string& name, auto& environment) {
         return RunBinary(testing::kProgram, {"--convert", drive.Path("missing/" + name)},
                          environment);
       },
       [](TempDrive& drive, const std::string& shown) {
         return "kalmiron: " + drive.Path("missing/") + shown + ": ";
       }},
      {"the start problem of KALMIRON_DRIVE_C", false,
       [pass](TempDrive& drive, const std::string& name, auto& environment) {
         environment["KALMIRON_DRIVE_C"] = drive.Path(name);
         return pass(environment);
       },
       [](TempDrive& drive, const std::string& shown) {
         return "kalmiron: KALMIRON_DRIVE_C=" + drive.Path(shown) + ": ";
       }},
      {"the drive in --help", false,
       [](TempDrive& drive, const std::string& name, auto& environment) {
         environment["KALMIRON_DRIVE_C"] = drive.Path(name);
         return RunBinary(testing::kProgram, {"--help"}, environment);
       },
       [](TempDrive& drive, const std::string& shown) { return "  " + drive.Path(shown) + "\n"; },
       true},
      {"the interpreter COMSPEC names", false,
       [pass](TempDrive&, const std::string& name, auto& environment) {
         environment["COMSPEC"] = "C:\\NIX\\" + name;
         return pass(environment);
       },
       [](TempDrive&, const std::string& shown) { return "C:\\NIX\\" + shown + " "; }},
      {"an unexpected option", false,
       [](TempDrive&, const std::string& name, auto& environment) {
         return RunBinary(testing::kProgram, {"-" + name}, environment);
       },
       [](TempDrive&, const std::string& shown) { return "'-" + shown + "'"; }},
      {"a file named on the command line", false,
       [](TempDrive&, const std::string& name, auto& environment) {
         return RunBinary(testing::kProgram, {name}, environment);
       },
       [](TempDrive&, const std::string& shown) { return "kalmiron: " + shown + ": "; }},
      {"the interpreter's message about a switch", false,
       [](TempDrive&, const std::string& name, auto& environment) {
         return RunBinary(testing::kInterpreter, {"/C", "dir /" + name + " > C:\\OUT.TXT"},
                          environment);
       },
       [](TempDrive&, const std::string& shown) { return " - /" + shown + "\r\n"; }},
      {"the interpreter's start problem", false,
       [](TempDrive& drive, const std::string& name, auto& environment) {
         environment["KALMIRON_DRIVE_C"] = drive.Path(name);
         return RunBinary(testing::kInterpreter, {"/C", "dir"}, environment);
       },
       [](TempDrive& drive, const std::string& shown) {
         return "kalmiron-command: KALMIRON_DRIVE_C=" + drive.Path(shown) + ": ";
       }},
  };
}

struct LocaleCase {
  std::string label;
  std::string charset;  ///< of a de_DE locale made for the test; empty: C.UTF-8
};

TEST(ShownNames, NoNameReachesTheTerminalAsACommand) {
  for (const LocaleCase& locale :
       std::vector<LocaleCase>{{"UTF-8", ""}, {"Latin-1", "ISO-8859-1"}}) {
    SCOPED_TRACE(locale.label);
    std::map<std::string, std::string> localeEnvironment{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", ""}};
    std::optional<testing::MadeLocale> made;
    if (!locale.charset.empty()) {
      made.emplace("de_DE", locale.charset);
      if (!made->Made()) GTEST_SKIP() << "localedef cannot make de_DE." << locale.charset;
      for (const std::string& entry : made->Environment())
        localeEnvironment[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    const bool latin1 = !locale.charset.empty();
    for (const NameLine& line : NameLines()) {
      for (const HostileName& name : HostileNames()) {
        if (line.needsOneEntry && !name.oneEntry) continue;
        SCOPED_TRACE(line.label + ", " + name.label);
        TempDrive drive;
        std::map<std::string, std::string> environment = localeEnvironment;
        environment["KALMIRON_DRIVE_C"] = drive.Root();
        environment["COMSPEC"] = "";
        const RunResult run = line.run(drive, name.bytes, environment);
        const std::string& shown = latin1 ? name.shownLatin1 : name.shownUtf8;
        const std::string& written = line.onStandardOutput ? run.out : run.err;
        EXPECT_NE(written.find(line.expected(drive, shown)), std::string::npos) << written;
        EXPECT_EQ(CommandByte(run.err, latin1), "") << run.err;
        if (line.onStandardOutput) {
          EXPECT_EQ(CommandByte(run.out, latin1), "") << run.out;
        }
      }
    }
  }
}

// A per-file line names a drive file by its DOS name and, where the host's
// own name is another, by that name beside it.
TEST(ShownNames, APerFileLineGivesTheHostNameBesideTheDosName) {
  TempDrive drive;
  for (const std::string name : {"Export_Kunden_2026-01.txt", "readme.txt", "EURO.TXT"})
    WriteHostFile(drive.Path("TMP/" + name), EuroText());
  const RunResult run = RunBinary(
      testing::kProgram, {},
      {{"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}, {"LC_ALL", "C.UTF-8"}}, "\x1B");
  EXPECT_EQ(run.status, 0);
  const std::string line =
      ": 1 character beyond U+00FF came out as other bytes: U+20AC in line 1 (--windows-1252 "
      "writes it as Windows does)\n";
  EXPECT_EQ(run.err, "kalmiron: C:\\TMP\\EURO.TXT" + line +
                         "kalmiron: C:\\TMP\\EXPORT~1.TXT (Export_Kunden_2026-01.txt)" + line +
                         "kalmiron: C:\\TMP\\README.TXT (readme.txt)" + line);
}

}  // namespace
}  // namespace kal
