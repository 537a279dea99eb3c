// The report addresses that the README and the manual page show are the ones
// the program prints for the case they describe.

#include <gtest/gtest.h>

#include <regex>

#include "tests/test_support.h"

namespace kal {
namespace {

using testing::TempDrive;

// Runs the program on a drive that `rig` prepares, until Escape; gives its
// standard output.
std::string RunOn(const std::function<void(TempDrive&, std::map<std::string, std::string>&)>& rig) {
  TempDrive drive;
  std::map<std::string, std::string> environment{{"KALMIRON_DRIVE_C", drive.Root()},
                                                 {"COMSPEC", ""}};
  rig(drive, environment);
  return testing::RunBinary(testing::kProgram, {}, environment, "\x1B").out;
}

TEST(DocumentedAddresses, EveryAddressShownIsTheProgramsForItsCase) {
  // The cases the documents tell of, by the message of their report.
  const std::map<std::string, std::function<void(TempDrive&, std::map<std::string, std::string>&)>>
      cases{
          {"Datei nicht gefunden",  // an interpreter that writes no listing
           [](TempDrive& drive, auto& environment) {
             testing::WriteHostFile(drive.Path("NOLIST.SH"), "#!/bin/sh\nexit 0\n", 0755);
             environment["COMSPEC"] = "C:\\NOLIST.SH";
           }},
          {"Pfad-/Datei-Zugriffsfehler",  // an entry that cannot be read
           [](TempDrive& drive, auto&) {
             std::filesystem::create_directory(drive.Path("TMP/D.TXT"));
           }},
      };
  const std::regex shown(
      "(Datei nicht gefunden|Pfad-/Datei-Zugriffsfehler) in Modul KALMIRON an "
      "Adresse\\s+(4B41:[0-9A-F]{4})");
  int checked = 0;
  for (const std::string document : {"README.md", "doc/kalmiron.1"}) {
    const std::string text = testing::ReadHostFile(KALMIRON_SOURCE_DIR "/" + document).value_or("");
    ASSERT_FALSE(text.empty()) << document;
    for (std::sregex_iterator it(text.begin(), text.end(), shown), end; it != end; ++it) {
      const std::string message = (*it)[1], address = (*it)[2];
      SCOPED_TRACE(document + ": " + message + " " + address);
      const std::string output = RunOn(cases.at(message));
      // In code page 437 the message is plain ASCII.
      EXPECT_NE(output.find(message + " in Modul KALMIRON an Adresse " + address),
                std::string::npos)
          << output.substr(output.size() - std::min<std::size_t>(output.size(), 120));
      ++checked;
    }
  }
  EXPECT_GE(checked, 2);  // the README's two and the manual page's one at least
}

}  // namespace
}  // namespace kal
