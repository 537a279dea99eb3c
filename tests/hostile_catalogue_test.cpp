// A message catalogue is text, never a format: a hostile catalogue beside the
// program neither crashes it nor reaches the terminal; each message it
// mangles comes in English, and one that only orders its places anew is used.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::RunBinary;
using testing::RunResult;
using testing::TempDirectory;
using testing::TempDrive;
using testing::WriteHostFile;

// Translations in PO syntax: places printf would take, places that name no
// value or drop one, control characters, bytes that are no UTF-8.
constexpr std::string_view kHostilePo = R"po(msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Usage: %s\n"
msgstr "\033]2;PWNED\007%s\n"

msgid "no such file (run-time error %s)"
msgstr "%n%n%n%n%s%s%s%s%s%s%s%s%s%s%s%s"

msgid "1 character beyond U+00FF came out as other bytes: U+%s in line %s (--windows-1252 writes it as Windows does)"
msgstr "%3$s %1$s"

msgid "%s cannot be read: %s"
msgstr "%s"

msgid "the command interpreter %s could not be started: %s"
msgstr "%s%s%s%s%s%s%n"

msgid "standard input"
msgstr "%s%x"

msgid "not UTF-16 text, copied as it is less its NUL and LF bytes"
msgstr "\377\376"

msgid "unexpected argument '%s'; usage: %s"
msgstr "Aufruf: %2$s; Argument %1$s unerwartet"
)po";

TEST(HostileCatalogue, MangledMessagesComeInEnglishAndNoneIsAFormat) {
  testing::MadeLocale german("de_DE", "UTF-8");
  if (!german.Made()) GTEST_SKIP() << "localedef cannot make de_DE.UTF-8";
  // The program and its interpreter in a directory of their own, with the
  // catalogue where a program finds its own.
  TempDirectory installed;
  for (const std::string& binary : {testing::kProgram, testing::kInterpreter}) {
    const std::string copy = installed.Path(std::filesystem::path(binary).filename());
    std::filesystem::copy_file(binary, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  }
  std::filesystem::create_directories(installed.Path("locale/de/LC_MESSAGES"));
  WriteHostFile(installed.Path("hostile.po"), std::string(kHostilePo));
  ASSERT_EQ(RunBinary("/usr/bin/msgfmt",
                      {"-o", installed.Path("locale/de/LC_MESSAGES/kalmiron.mo"),
                       installed.Path("hostile.po")},
                      {})
                .status,
            0);
  const std::string program = installed.Path("kalmiron");

  TempDrive drive;
  WriteHostFile(drive.Path("EURO.TXT"), testing::Hex("FF FE 41 00 AC 20 0D 00 0A 00"));
  std::filesystem::create_directory(drive.Path("TMP/D.TXT"));
  std::map<std::string, std::string> environment{
      {"KALMIRON_DRIVE_C", drive.Root()}, {"COMSPEC", ""}, {"LANGUAGE", "de"}};
  for (const std::string& entry : german.Environment())
    environment[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
  std::map<std::string, std::string> missingInterpreter = environment;
  missingInterpreter["COMSPEC"] = "C:\\NIX.COM";

  struct Case {
    std::string label;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::string input;
    std::string expected;  ///< on standard output for --help, else on standard error
  };
  const std::string usage =
      "kalmiron [--help | --version | [--windows-1252] [--convert [--] [FILE...] | [--] FILE...]]";
  const std::vector<Case> cases{
      {"control characters", {"--help"}, environment, "", "Usage: " + usage + "\n"},
      {"printf's places",
       {"--convert", drive.Path("gone.txt")},
       environment,
       "",
       "kalmiron: " + drive.Path("gone.txt") + ": no such file (run-time error 53)\n"},
      {"a place that names no value",
       {"--convert", drive.Path("EURO.TXT")},
       environment,
       "",
       ": 1 character beyond U+00FF came out as other bytes: U+20AC in line 1 (--windows-1252 "
       "writes it as Windows does)\n"},
      {"a place where there is no value, and no UTF-8",
       {"--convert"},
       environment,
       "plain\r\n",
       "kalmiron: standard input: not UTF-16 text, copied as it is less its NUL and LF bytes\n"},
      {"a dropped place", {}, environment, "\x1B", drive.Path("TMP/D.TXT") + " cannot be read: "},
      {"more places than values",
       {},
       missingInterpreter,
       "\x1B",
       "kalmiron: the command interpreter " + drive.Path("NIX.COM") + " could not be started: "},
      {"places in another order",
       {"-x"},
       environment,
       "",
       "kalmiron: Aufruf: " + usage + "; Argument -x unerwartet\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunResult run = RunBinary(program, c.arguments, c.environment, c.input);
    EXPECT_FALSE(run.signalled) << run.status;
    const std::string& written =
        c.arguments == std::vector<std::string>{"--help"} ? run.out : run.err;
    EXPECT_NE(written.find(c.expected), std::string::npos) << written;
    EXPECT_EQ(run.out.find("PWNED"), std::string::npos);
    EXPECT_EQ(run.err.find('%'), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace kal
