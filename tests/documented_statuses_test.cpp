// The exit statuses and the examples that the README, the manual pages and
// --help show are what the programs do: the lists name the same statuses, a
// real case gives each of them, and each example, run as shown, does what the
// document says.

#include <gtest/gtest.h>
#include <sys/file.h>

#include <regex>
#include <set>

#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::RunResult;
using testing::TempDirectory;
using testing::TempDrive;

std::string Document(const std::string& name) {
  std::string text = testing::ReadHostFile(KALMIRON_SOURCE_DIR "/" + name).value_or("");
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

/// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The numbers written in `text`, "32,755" as one.
std::vector<int> Numbers(const std::string& text) {
  static const std::regex number("\\d{1,3}(?:,\\d{3})+|\\d+");
  std::vector<int> numbers;
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it) {
    std::string digits = it->str();
    std::erase(digits, ',');
    numbers.push_back(std::stoi(digits));
  }
  return numbers;
}

/// The statuses one entry of a list names: the numbers of its key ("0",
/// "5, 14, 53, ..."), or for a key that is a range ("5 to 76", "128 + n") the
/// numbers of its text that lie in the range.
std::set<int> EntryStatuses(const std::string& key, const std::string& text) {
  const std::vector<int> keyNumbers = Numbers(key);
  int low = 0, high = -1;
  if (key.find(" to ") != std::string::npos && keyNumbers.size() == 2) {
    low = keyNumbers[0], high = keyNumbers[1];
  } else if (std::regex_search(key, std::regex("128 ?\\+ ?n"))) {
    low = 129, high = 128 + 64;
  } else {
    return {keyNumbers.begin(), keyNumbers.end()};
  }
  std::set<int> statuses;
  for (const int n : Numbers(text)) {
    if (n >= low && n <= high) statuses.insert(n);
  }
  return statuses;
}

/// The statuses of the README's table under "### Exit status".
std::set<int> ReadmeStatuses() {
  std::set<int> statuses;
  bool inSection = false;
  static const std::regex row("^\\| (.+?) \\| (.+) \\|$");
  for (const std::string& line : Lines(Document("README.md"))) {
    if (line.starts_with("#")) inSection = line == "### Exit status";
    std::smatch match;
    if (inSection && std::regex_match(line, match, row) && match[1] != "Status") {
      statuses.merge(EntryStatuses(match[1], match[2]));
    }
  }
  return statuses;
}

/// A manual page's words without the requests and escapes that the lists use.
std::string Unroffed(std::string line) {
  line = std::regex_replace(line, std::regex("^\\.(B|BR|I|IR|RB) "), "");
  line = std::regex_replace(line, std::regex("\\\\\\(:(.)"), "$1");
  std::erase(line, '"');
  return line;
}

/// The statuses of a manual page's EXIT STATUS section: each ".TP" entry with
/// its key on the next line and its text up to the next paragraph.
std::set<int> ManualStatuses(const std::string& page) {
  std::set<int> statuses;
  std::string key, text;
  bool inSection = false, inEntry = false;
  const auto close = [&] {
    if (inEntry) statuses.merge(EntryStatuses(key, text));
    inEntry = false;
  };
  const std::vector<std::string> lines = Lines(Document(page));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with(".SH")) {
      close();
      inSection = line == ".SH \"EXIT STATUS\"" || line == ".SH EXIT STATUS";
    } else if (inSection && line == ".TP" && i + 1 < lines.size()) {
      close();
      inEntry = true;
      key = Unroffed(lines[++i]);
      text.clear();
    } else if (inSection && line.starts_with(".PP")) {
      close();
    } else if (inEntry) {
      text += Unroffed(line) + " ";
    }
  }
  close();
  return statuses;
}

/// The statuses of --help's list: the lines after "Exit status:" of the form
/// "  KEY  text", each with the indented lines that go on with its text.
std::set<int> HelpStatuses(const std::string& help) {
  std::set<int> statuses;
  static const std::regex entry("^  (\\d+(?: to \\d+|\\+n)?)  +(.*)$");
  std::string key, text;
  bool inList = false;
  for (const std::string& line : Lines(help)) {
    std::smatch match;
    if (line == "Exit status:") {
      inList = true;
    } else if (inList && std::regex_match(line, match, entry)) {
      if (!key.empty()) statuses.merge(EntryStatuses(key, text));
      key = match[1], text = match[2];
    } else if (inList && line.starts_with("     ")) {
      text += " " + line;
    } else {
      inList = false;
    }
  }
  if (!key.empty()) statuses.merge(EntryStatuses(key, text));
  return statuses;
}

/// The statuses a sentence "kalmiron-command exits with ..." names, up to its full stop.
std::set<int> SentenceStatuses(const std::string& document) {
  const std::string text = Document(document);
  static const std::regex sentence("kalmiron-command`?\\s+exits with ([^.]*)\\.");
  std::smatch match;
  if (!std::regex_search(text, match, sentence)) {
    ADD_FAILURE() << document << " has no sentence on kalmiron-command's exit statuses";
    return {};
  }
  const std::vector<int> numbers = Numbers(match[1]);
  return {numbers.begin(), numbers.end()};
}

/// What a case sets up and how it runs the program.
struct Rig {
  TempDrive drive;
  std::vector<std::string> command{testing::kProgram};
  std::map<std::string, std::string> environment{{"KALMIRON_DRIVE_C", drive.Root()},
                                                 {"COMSPEC", ""}};
  std::string input = "\x1B";
  testing::StartOptions options;
  /// Done while the program runs, before its end is awaited.
  std::function<void(testing::StartedBinary&)> during;
  int heldLock = -1;

  Rig() = default;
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  ~Rig() {
    if (heldLock >= 0) close(heldLock);
  }

  std::string Tmp(const std::string& name) const { return drive.Path("TMP/" + name); }
  /// Puts a shell script on the drive and names it in COMSPEC.
  void Interpreter(const std::string& body) {
    testing::WriteHostFile(drive.Path("SHELL.SH"), "#!/bin/sh\n" + body, 0755);
    environment["COMSPEC"] = "C:\\SHELL.SH";
  }
  /// Sends `signal` once the pass is over and the program waits for its key.
  void SignalAtTheKeyWait(int signal) {
    input.clear();
    options.holdInput = true;
    during = [signal](testing::StartedBinary& program) {
      ASSERT_TRUE(testing::WaitUntil(
          [&] { return program.OutputSoFar().find("Fertig!") != std::string::npos; }));
      ASSERT_EQ(kill(program.Pid(), signal), 0);
      // Its input ends only once it has ended, so only the signal can end it.
      EXPECT_TRUE(testing::WaitUntil([&] {
        siginfo_t ended{};
        return waitid(P_PID, static_cast<id_t>(program.Pid()), &ended,
                      WEXITED | WNOWAIT | WNOHANG) == 0 &&
               ended.si_pid == program.Pid();
      }));
    };
  }
};

struct StatusCase {
  int status;
  const char* what;
  std::function<void(Rig&)> setUp;
  std::string shown{};  ///< in standard output or error, when the case has a report
};

RunResult RunCase(const StatusCase& c) {
  Rig rig;
  c.setUp(rig);
  std::vector<std::string> arguments(rig.command.begin() + 1, rig.command.end());
  testing::StartedBinary program(rig.command.front(), arguments, rig.environment, rig.input,
                                 rig.options);
  if (rig.during) rig.during(program);
  return program.Wait();
}

// A real case for every status the documents list; several where a list names
// several causes.
const std::vector<StatusCase>& ProgramCases() {
  static const std::vector<StatusCase> cases{
      {0, "a pass, then Escape",
       [](Rig& rig) { testing::WriteHostFile(rig.Tmp("A.TXT"), testing::Utf16("a\r\n")); }},
      {0, "standard input exhausted at the key wait", [](Rig& rig) { rig.input.clear(); }},
      {0, "--help", [](Rig& rig) { rig.command.push_back("--help"); }},
      {1, "the drive directory is missing",
       [](Rig& rig) { rig.environment["KALMIRON_DRIVE_C"] = rig.drive.Path("nowhere"); }},
      {1, "the drive is not a directory",
       [](Rig& rig) {
         testing::WriteHostFile(rig.drive.Path("file"), "");
         rig.environment["KALMIRON_DRIVE_C"] = rig.drive.Path("file");
       }},
      {1, "another program holds the drive",
       [](Rig& rig) {
         rig.heldLock = open(rig.drive.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         ASSERT_EQ(flock(rig.heldLock, LOCK_EX | LOCK_NB), 0);
       }},
      {2, "an unknown argument", [](Rig& rig) { rig.command.push_back("--bogus"); }},
      {3, "--convert of a file with a character beyond U+00FF",
       [](Rig& rig) {
         testing::WriteHostFile(rig.Tmp("EURO.TXT"),
                                testing::Utf16("4,99 ") + testing::Hex("AC 20"));
         rig.command.insert(rig.command.end(), {"--convert", rig.Tmp("EURO.TXT")});
       },
       "U+20AC"},
      {3, "a file on the command line with a character beyond U+00FF",
       [](Rig& rig) {
         testing::WriteHostFile(rig.Tmp("EURO.TXT"),
                                testing::Utf16("4,99 ") + testing::Hex("AC 20"));
         rig.command.push_back(rig.Tmp("EURO.TXT"));
       },
       "1 file(s) converted"},
      {5, "a line of more than 32,767 bytes",
       [](Rig& rig) {
         testing::WriteHostFile(rig.Tmp("LONG.TXT"), testing::Utf16(std::string(40000, 'a')));
       },
       "Unzul\x84ssiger Funktionsaufruf in Modul KALMIRON"},
      {14, "a first line of 32,755 characters after its byte-order mark",
       [](Rig& rig) {
         testing::WriteHostFile(rig.Tmp("LONG.TXT"),
                                testing::Utf16(std::string(32755, 'a') + "\r"));
       },
       "Platz f\x81r Zeichenkette nicht ausreichend in Modul KALMIRON"},
      {53, "an interpreter that writes no listing", [](Rig& rig) { rig.Interpreter("exit 0\n"); },
       "Datei nicht gefunden in Modul KALMIRON"},
      {53, "--convert of a missing file",
       [](Rig& rig) {
         rig.command.insert(rig.command.end(), {"--convert", rig.Tmp("NO.TXT")});
       },
       "no such file (run-time error 53)"},
      {55, "--convert of the file standard output writes to",
       [](Rig& rig) {
         testing::WriteHostFile(rig.Tmp("A.TXT"), testing::Utf16("a\r\n"));
         rig.command.insert(rig.command.end(), {"--convert", rig.Tmp("A.TXT")});
         rig.options.outputPath = rig.Tmp("A.TXT");
       },
       "is the file the output goes to (run-time error 55)"},
      {55, "TMP/ANSI a link to TMP",
       [](Rig& rig) {
         testing::WriteHostFile(rig.Tmp("A.TXT"), testing::Utf16("a\r\n"));
         std::filesystem::create_directory_symlink(".", rig.Tmp("ANSI"));
       },
       "Datei bereits ge\x94"
       "ffnet in Modul KALMIRON"},
      {61, "a file-size limit that the listing passes",
       [](Rig& rig) {
         rig.command.insert(rig.command.begin(), {"/usr/bin/prlimit", "--fsize=0", "--"});
         rig.options.outputPath = "/dev/null";
       }},
      {75, "a directory named D.TXT",
       [](Rig& rig) { std::filesystem::create_directory(rig.Tmp("D.TXT")); },
       "Pfad-/Datei-Zugriffsfehler in Modul KALMIRON"},
      {76, "no TMP on the drive", [](Rig& rig) { std::filesystem::remove(rig.drive.Path("TMP")); },
       "Pfad nicht gefunden in Modul KALMIRON"},
      {129, "SIGHUP", [](Rig& rig) { rig.SignalAtTheKeyWait(SIGHUP); }},
      {130, "SIGINT without a terminal", [](Rig& rig) { rig.SignalAtTheKeyWait(SIGINT); }},
      {130, "an interpreter ended by SIGINT",
       [](Rig& rig) { rig.Interpreter(": > TMP/DIRLIST.TMP; kill -s INT $$\n"); }},
      {141, "standard output a closed pipe", [](Rig& rig) { rig.options.closedOutputPipe = true; }},
      {143, "SIGTERM", [](Rig& rig) { rig.SignalAtTheKeyWait(SIGTERM); }},
  };
  return cases;
}

// Statuses a list names that no test here can bring about, and why.
const std::map<int, std::string> kNotProduced{
    {255,
     "the special codes come from the DOS program's version and memory checks at start, "
     "which this build does not make"},
};

TEST(DocumentedStatuses, TheListsNameTheSameStatusesAndEachIsTheProgramsForItsCase) {
  const RunResult help = testing::RunBinary(testing::kProgram, {"--help"}, {{"LC_ALL", "C"}});
  ASSERT_EQ(help.status, 0);
  const std::map<std::string, std::set<int>> lists{
      {"README.md", ReadmeStatuses()},
      {"doc/kalmiron.1", ManualStatuses("doc/kalmiron.1")},
      {"kalmiron --help", HelpStatuses(help.out)},
  };
  const std::set<int>& readme = lists.at("README.md");
  for (const auto& [where, statuses] : lists) {
    EXPECT_EQ(statuses, readme) << where << " and README.md list other statuses";
  }
  std::set<int> produced;
  for (const StatusCase& c : ProgramCases()) produced.insert(c.status);
  for (const int status : readme) {
    EXPECT_TRUE(produced.contains(status) != kNotProduced.contains(status))
        << status << ": listed, so it needs a case or a reason why it cannot be produced";
  }
  for (const StatusCase& c : ProgramCases()) {
    SCOPED_TRACE(std::to_string(c.status) + ": " + c.what);
    EXPECT_TRUE(readme.contains(c.status)) << "a status that no list names";
    const RunResult result = RunCase(c);
    EXPECT_FALSE(result.signalled) << "the program must end through its stop";
    EXPECT_EQ(result.status, c.status) << result.err;
    if (!c.shown.empty()) {
      EXPECT_NE((result.out + result.err).find(c.shown), std::string::npos)
          << result.out.substr(result.out.size() - std::min<std::size_t>(result.out.size(), 200))
          << result.err;
    }
  }
}

TEST(DocumentedStatuses, TheInterpretersStatusesAreTheSameEverywhereAndItsOwn) {
  const std::map<std::string, std::set<int>> lists{
      {"doc/kalmiron-command.1", ManualStatuses("doc/kalmiron-command.1")},
      {"README.md", SentenceStatuses("README.md")},
      {"doc/kalmiron.1", SentenceStatuses("doc/kalmiron.1")},
  };
  const std::set<int>& page = lists.at("doc/kalmiron-command.1");
  for (const auto& [where, statuses] : lists) {
    EXPECT_EQ(statuses, page) << where << " and kalmiron-command(1) name other statuses";
  }
  struct Case {
    int status;
    std::vector<std::string> command;
  };
  const std::string command = testing::kInterpreter;
  const std::vector<Case> cases{
      {0, {command, "/C", "dir c:\\tmp"}},
      {0, {command, "/C", "md c:\\tmp\\ANSI"}},
      {1, {command, "/C", "md c:\\tmp"}},
      {1, {command, "/C", "dir c:\\nowhere\\x"}},
      {1, {command, "/C", "format c:"}},
      {1, {command, "dir"}},
      {61, {"/usr/bin/prlimit", "--fsize=0", "--", command, "/C", "dir c:\\tmp > c:\\tmp\\l.tmp"}},
  };
  // 75 needs a write that the host refuses for another reason than space (an
  // input/output error of the disk), which no test here can bring about.
  const std::set<int> notProduced{75};
  std::set<int> produced(notProduced);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back());
    TempDrive drive;
    const RunResult result =
        testing::RunBinary(c.command.front(), {c.command.begin() + 1, c.command.end()},
                           {{"KALMIRON_DRIVE_C", drive.Root()}});
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    produced.insert(c.status);
  }
  EXPECT_EQ(produced, page);
}

/// The shell examples of a document, each a block of command lines: the
/// README's indented blocks that start with a command of the programs, the
/// manual pages' .EX blocks, --help's indented "kalmiron " lines.
std::vector<std::string> Examples(const std::string& where, const std::string& text) {
  std::vector<std::string> examples;
  std::string block;
  bool inBlock = false;
  for (const std::string& line : Lines(text)) {
    if (where.ends_with(".1")) {
      if (line == ".EX") {
        inBlock = true;
      } else if (line == ".EE") {
        examples.push_back(block);
        block.clear();
        inBlock = false;
      } else if (inBlock) {
        std::string command = std::regex_replace(line, std::regex("\\\\-"), "-");
        command = std::regex_replace(command, std::regex("\\\\\\(aq"), "'");
        command = std::regex_replace(command, std::regex("\\\\\\(rs"), "\\");
        block += command + "\n";
      }
    } else if (where == "README.md" ? line.starts_with("    ") && !line.starts_with("     ")
                                    : line.starts_with("  kalmiron ")) {
      const std::string command = line.substr(line.find_first_not_of(' '));
      if (command.starts_with("kalmiron") || command.starts_with("KALMIRON_DRIVE_C=")) {
        examples.push_back(command + "\n");
      }
    }
  }
  return examples;
}

// Each example of the README, the manual pages and --help, run by the shell as
// shown (in a home of its own, the programs on the path, build/ beside it),
// does what its document says. The examples of one document run in order, as
// a reader tries them.
TEST(DocumentedExamples, EachExampleDoesWhatItsDocumentSays) {
  const std::string text = "Preis\r\nMenge\r\n";
  // Its CR LF at the very end gives an empty last line, as the documents say.
  const std::string converted = text + "\r\n";
  struct Expectation {
    std::string command;
    std::function<void(const std::string& home, const RunResult&)> check;
  };
  const std::string listed = "BERICHT  TXT";  // the dir line of BERICHT.TXT
  const std::vector<Expectation> expectations{
      {"kalmiron --convert export.txt > export-ansi.txt\n",
       [&](const std::string& home, const RunResult& result) {
         EXPECT_EQ(result.status, 0) << result.err;
         EXPECT_EQ(testing::ReadHostFile(home + "/export-ansi.txt"), converted);
       }},
      {"kalmiron export.txt\n",
       [&](const std::string& home, const RunResult& result) {
         EXPECT_EQ(result.status, 0) << result.err;
         EXPECT_EQ(testing::ReadHostFile(home + "/ANSI/export.txt"), converted);
       }},
      // Code page 1252 keeps the lines as they are: no empty last line.
      {"kalmiron --windows-1252 --convert export.txt > export-ansi.txt\n",
       [&](const std::string& home, const RunResult& result) {
         EXPECT_EQ(result.status, 0) << result.err;
         EXPECT_EQ(testing::ReadHostFile(home + "/export-ansi.txt"), text);
       }},
      {"KALMIRON_DRIVE_C=/some/dir build/kalmiron-command /C 'dir c:\\tmp'\n",
       [&](const std::string&, const RunResult& result) {
         EXPECT_EQ(result.status, 0) << result.err;
         EXPECT_NE(result.out.find(listed), std::string::npos) << result.out;
       }},
      {"kalmiron-command /C 'dir c:\\tmp'\n",
       [&](const std::string&, const RunResult& result) {
         EXPECT_EQ(result.status, 0) << result.err;
         EXPECT_NE(result.out.find(listed), std::string::npos) << result.out;
       }},
      {"mkdir -p ~/post/TMP\n"
       "cp Bericht.txt ~/post/TMP/BERICHT.TXT\n"
       "KALMIRON_DRIVE_C=~/post kalmiron-command /C 'dir c:\\tmp'\n"
       "KALMIRON_DRIVE_C=~/post kalmiron\n",
       [&](const std::string& home, const RunResult& result) {
         EXPECT_EQ(result.status, 0) << result.err;
         EXPECT_NE(result.out.find(listed), std::string::npos) << result.out;
         EXPECT_EQ(testing::ReadHostFile(home + "/post/TMP/ANSI/BERICHT.TXT"), converted);
       }},
      {"printf '\\033' | KALMIRON_DRIVE_C=~/post kalmiron >/dev/null\necho $?\n",
       [&](const std::string&, const RunResult& result) {
         EXPECT_EQ(result.out, "0\n") << result.err;
       }},
  };
  const RunResult help = testing::RunBinary(testing::kProgram, {"--help"}, {{"LC_ALL", "C"}});
  const std::map<std::string, std::string> documents{
      {"README.md", Document("README.md")},
      {"doc/kalmiron.1", Document("doc/kalmiron.1")},
      {"doc/kalmiron-command.1", Document("doc/kalmiron-command.1")},
      {"kalmiron --help", help.out},
  };
  std::set<std::string> met;
  for (const auto& [where, document] : documents) {
    TempDirectory home;
    TempDrive drive;  // the drive of the examples that name none
    testing::WriteHostFile(home.Path("export.txt"), testing::Utf16(text));
    testing::WriteHostFile(home.Path("Bericht.txt"), testing::Utf16(text));
    testing::WriteHostFile(drive.Path("TMP/BERICHT.TXT"), testing::Utf16(text));
    std::filesystem::create_directory_symlink(KALMIRON_BINARY_DIR, home.Path("build"));
    const std::map<std::string, std::string> environment{
        {"HOME", home.Root()},
        {"KALMIRON_DRIVE_C", drive.Root()},
        {"COMSPEC", ""},
        {"LC_ALL", "C"},
        {"PATH", std::string(KALMIRON_BINARY_DIR ":") + std::getenv("PATH")}};
    for (const std::string& example : Examples(where, document)) {
      SCOPED_TRACE(where + ":\n" + example);
      const auto expected = std::find_if(expectations.begin(), expectations.end(),
                                         [&](const auto& e) { return e.command == example; });
      if (expected == expectations.end()) {
        ADD_FAILURE() << "an example without an expectation here";
        continue;
      }
      met.insert(example);
      std::string script = std::regex_replace(example, std::regex("/some/dir"), drive.Root());
      const RunResult result =
          testing::RunBinary("/bin/sh", {"-c", "cd \"$HOME\" && " + script}, environment);
      expected->check(home.Root(), result);
    }
  }
  for (const Expectation& e : expectations) {
    EXPECT_TRUE(met.contains(e.command)) << "no document shows any more:\n" << e.command;
  }
}

}  // namespace
}  // namespace kal
