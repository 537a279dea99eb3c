// What standard error says when a run fails: the report once more for a
// script, the host's cause after it, in the locale's language and encoding.

#include <gtest/gtest.h>

#include <regex>

#include "tests/test_support.h"

namespace kal {
namespace {

using testing::RunBinary;
using testing::RunResult;
using testing::TempDrive;
using testing::WriteHostFile;

// Lines of `text` ended by "\n".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct FailureCase {
  std::string name;
  std::function<void(TempDrive&, std::map<std::string, std::string>&)> rig;
  int status;
  std::string report;  ///< the report as UTF-8 in the C.UTF-8 locale
  std::string cause;   ///< a regular expression for the cause line; {} for the drive root
};

// Each case: the report on standard output (code page 437) and standard error
// (UTF-8), and the cause in host terms after it.
TEST(StandardError, ReportOnceMoreAndItsHostCause) {
  const std::vector<FailureCase> cases{
      {"missing TMP", [](TempDrive& drive, auto&) { std::filesystem::remove(drive.Path("TMP")); },
       76, "Pfad nicht gefunden in Modul KALMIRON an Adresse 4B41:2013",
       "the directory {}/TMP does not exist"},
      {"COMSPEC naming no file", [](TempDrive&, auto& env) { env["COMSPEC"] = "C:\\NIX.COM"; }, 5,
       "Unzulässiger Funktionsaufruf in Modul KALMIRON an Adresse 4B41:2011",
       "the command interpreter {}/NIX.COM could not be started: No such file or directory"},
      {"COMMAND.COM not executable",
       [](TempDrive& drive, auto&) { WriteHostFile(drive.Path("COMMAND.COM"), "", 0644); }, 5,
       "Unzulässiger Funktionsaufruf in Modul KALMIRON an Adresse 4B41:2011",
       "the command interpreter {}/COMMAND.COM could not be started: Permission denied"},
      {"COMMAND.COM no program",
       [](TempDrive& drive, auto&) { WriteHostFile(drive.Path("COMMAND.COM"), "MZ?", 0755); }, 5,
       "Unzulässiger Funktionsaufruf in Modul KALMIRON an Adresse 4B41:2011",
       "the command interpreter {}/COMMAND.COM could not be started: Exec format error"},
      {"directory named .TXT",
       [](TempDrive& drive, auto&) { std::filesystem::create_directory(drive.Path("TMP/D.TXT")); },
       75, "Pfad-/Datei-Zugriffsfehler in Modul KALMIRON an Adresse 4B41:3003",
       "{}/TMP/D.TXT cannot be read: Is a directory"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDrive drive;
    std::map<std::string, std::string> environment{
        {"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}, {"LC_ALL", "C.UTF-8"}};
    c.rig(drive, environment);
    const RunResult run = RunBinary(testing::kProgram, {}, environment, "\x1B");
    EXPECT_EQ(run.status, c.status);
    const std::string cause = std::regex_replace(c.cause, std::regex("\\{\\}"), drive.Root());
    // The interpreter may have said something of its own before.
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_GE(lines.size(), 2u) << run.err;
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"kalmiron: " + c.report, "kalmiron: " + cause}));
  }
}

// The bundled interpreter is looked for beside the program: a program copied
// without it names the path it tried.
TEST(StandardError, ProgramWithoutItsInterpreterNamesThePathTried) {
  TempDrive drive;
  testing::TempDirectory binaries;
  std::filesystem::copy_file(testing::kProgram, binaries.Path("kalmiron"));
  std::filesystem::permissions(binaries.Path("kalmiron"), std::filesystem::perms::owner_all);
  const RunResult run = RunBinary(binaries.Path("kalmiron"), {},
                                  {{"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}}, "\x1B");
  EXPECT_EQ(run.status, 5);
  EXPECT_NE(run.err.find("kalmiron: the bundled command interpreter " +
                         binaries.Path("kalmiron-command") +
                         " could not be reached: No such file or directory\n"),
            std::string::npos)
      << run.err;
}

// Standard error that is standard output's own file gets the report once only.
TEST(StandardError, SameFileAsStandardOutputGetsTheReportOnce) {
  TempDrive drive;
  std::filesystem::remove(drive.Path("TMP"));
  const std::string both = drive.Path("both");
  const RunResult run =
      RunBinary("/bin/sh", {"-c", "exec \"$0\" >\"$1\" 2>&1", testing::kProgram, both},
                {{"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}, {"LC_ALL", "C"}}, "\x1B");
  EXPECT_EQ(run.status, 76);
  const std::string written = testing::ReadHostFile(both).value_or("");
  const std::string report = "Pfad nicht gefunden in Modul KALMIRON an Adresse 4B41:2013";
  EXPECT_EQ(written.find(report), written.rfind(report)) << written;
  EXPECT_NE(written.find("TMP does not exist"), std::string::npos) << written;
}

struct LocaleCase {
  std::string source, charset;  ///< of a locale made for the test; empty: C
  std::string reportWord;       ///< "Unzulässiger" in the locale's encoding
  std::string helpWord;         ///< a word of --help in its language
  std::string causeStart;       ///< the start of the cause line
};

// The host's texts follow the locale: German under a German one, English
// otherwise, each in the locale's character set.
TEST(StandardError, HostTextsFollowTheLocale) {
  const std::vector<LocaleCase> cases{
      {"", "", "Unzulassiger", "Exit status:", "kalmiron: the command interpreter "},
      {"de_DE", "UTF-8", "Unzul\xC3\xA4ssiger",
       "R\xC3\xBC"
       "ckgabewert:",
       "kalmiron: Befehlsinterpreter "},
      {"de_DE", "ISO-8859-1", "Unzul\xE4ssiger",
       "R\xFC"
       "ckgabewert:",
       "kalmiron: Befehlsinterpreter "},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.source + "." + c.charset);
    std::map<std::string, std::string> environment{{"LC_ALL", "C"}, {"LANGUAGE", ""}};
    std::optional<testing::MadeLocale> locale;
    if (!c.source.empty()) {
      locale.emplace(c.source, c.charset);
      if (!locale->Made()) GTEST_SKIP() << "localedef cannot make " << c.source << "." << c.charset;
      for (const std::string& entry : locale->Environment())
        environment[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    TempDrive drive;
    environment["KALMIRON_DRIVE_C"] = drive.Root();
    const RunResult help = RunBinary(testing::kProgram, {"--help"}, environment);
    EXPECT_NE(help.out.find(c.helpWord), std::string::npos) << help.out;
    environment["COMSPEC"] = "C:\\NIX.COM";
    const RunResult run = RunBinary(testing::kProgram, {}, environment, "\x1B");
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], "kalmiron: " + c.reportWord +
                            " Funktionsaufruf in Modul KALMIRON an Adresse 4B41:2011");
    EXPECT_TRUE(lines[1].starts_with(c.causeStart + drive.Root() + "/NIX.COM")) << lines[1];
  }
}

}  // namespace
}  // namespace kal
