// kalmiron --windows-1252, the filter and a pass on a real drive, against a
// model of its own: Python's cp1252 codec, with '?' for what the code page
// lacks and the five unassigned bytes standing for U+0081, U+008D, U+008F,
// U+0090 and U+009D, over a table of edge cases, every character of the
// Basic Multilingual Plane and random files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace {

namespace fs = std::filesystem;
using kal::testing::Hex;
using kal::testing::kProgram;
using kal::testing::ReadHostFile;
using kal::testing::RunBinary;
using kal::testing::RunResult;
using kal::testing::TempDrive;
using kal::testing::Utf16;
using kal::testing::Utf16Units;
using kal::testing::WriteHostFile;

// The model: for each file named, writes what it should become to the same
// name + ".model" and prints one line: the characters written as '?', the
// first of them and its line (0 0 when none), the lines, and 1 when the
// input is not UTF-16 text.
constexpr const char* kModel = R"(
import re, sys
FIVE = '\x81\x8d\x8f\x90\x9d'
def convert(data):
    missing, first, first_line = 0, 0, 0
    if data[:2] in (b'\xff\xfe', b'\xfe\xff'):
        codec, body = ('utf-16-le' if data[0] == 0xff else 'utf-16-be'), data[2:]
    elif len(data) >= 2 and (data[0] == 0) != (data[1] == 0):
        codec, body = ('utf-16-le' if data[1] == 0 else 'utf-16-be'), data
    else:
        return re.sub(rb'\r\n|\r|\n', b'\r\n', data), 0, 0, 0, len(data) > 0
    odd = len(body) % 2
    text = body[:len(body) - odd].decode(codec, 'surrogatepass') + '\ufffd' * odd
    text = re.sub('\r\n|\r|\n', '\r\n', text.replace('\0', ''))
    out, line = bytearray(), 1
    for c in text:
        if c in FIVE:
            out.append(ord(c))
            continue
        try:
            out += c.encode('cp1252')
        except UnicodeEncodeError:
            out += b'?'
            missing += 1
            if missing == 1:
                first, first_line = ord(c), line
        if c == '\n':
            line += 1
    return bytes(out), missing, first, first_line, False
for path in sys.argv[1:]:
    out, missing, first, first_line, not_utf16 = convert(open(path, 'rb').read())
    open(path + '.model', 'wb').write(out)
    lines = out.count(b'\r\n') + (1 if out and not out.endswith(b'\n') else 0)
    print(missing, first, first_line, lines, int(not_utf16))
)";

struct Expected {
  std::string bytes;
  uint64_t missing = 0;
  uint64_t first = 0;
  uint64_t firstLine = 0;
  uint64_t lines = 0;
  bool notUtf16 = false;
};

// What the model makes of each of the files.
std::vector<Expected> Model(const std::vector<std::string>& paths) {
  std::vector<std::string> arguments{"-c", kModel};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  const RunResult model = RunBinary("/usr/bin/python3", arguments, {});
  EXPECT_EQ(model.status, 0) << model.err;
  std::istringstream lines(model.out);
  std::vector<Expected> expected;
  for (const std::string& path : paths) {
    Expected e;
    int notUtf16 = 0;
    lines >> e.missing >> e.first >> e.firstLine >> e.lines >> notUtf16;
    e.notUtf16 = notUtf16 != 0;
    e.bytes = ReadHostFile(path + ".model").value_or("(no model output)");
    fs::remove(path + ".model");
    expected.push_back(e);
  }
  return expected;
}

// Where `got` first differs from `expected`, with the bytes around; empty
// when they are the same. The bytes of large files are not all shown.
std::string Difference(const std::string& got, const std::string& expected) {
  if (got == expected) return "";
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t from = at < 8 ? 0 : at - 8;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(at) + ": got " +
         ::testing::PrintToString(got.substr(from, 24)) + ", expected " +
         ::testing::PrintToString(expected.substr(from, 24));
}

// The line on standard error for a file with characters missing from the code page.
std::string MissingLine(const std::string& name, const Expected& e) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(e.first));
  const std::string where = std::string(code) + " in line " + std::to_string(e.firstLine);
  return "kalmiron: " + name + ": " +
         (e.missing == 1
              ? "1 character missing from code page 1252 came out as '?': " + where
              : std::to_string(e.missing) +
                    " characters missing from code page 1252 came out as '?', the first " + where);
}

// Every character of the Basic Multilingual Plane but the surrogates, 64 to
// a line, and some beyond it as surrogate pairs.
std::vector<uint16_t> EveryCharacter() {
  std::vector<uint16_t> units{0xFEFF};
  for (uint32_t c = 1; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    units.push_back(static_cast<uint16_t>(c));
    if (c % 64 == 0) units.insert(units.end(), {0x0D, 0x0A});
  }
  units.insert(units.end(), {0xD83D, 0xDE00, 0xD800, 0xDC00, 0xDBFF, 0xDFFF});
  return units;
}

// Random files: mostly text of the kinds a user's export holds, with every
// edge mixed in (line ends of all three kinds, U+0000, C1 controls, the
// characters of 80-9F, other characters, pairs and unpaired surrogates), in
// both byte orders, with and without a mark, some with an odd last byte;
// and some files of random bytes.
class RandomFiles {
 public:
  explicit RandomFiles(uint32_t seed) : random_(seed) {}

  std::string File() {
    if (Below(10) == 0) {
      std::string bytes(Below(300), '\0');
      for (char& c : bytes) c = static_cast<char>(Below(256));
      return bytes;
    }
    std::vector<uint16_t> units;
    for (std::size_t n = Below(Below(8) == 0 ? 40000 : 3000); n > 0; --n) units.push_back(Unit());
    const bool big = Below(2) == 0;
    std::string bytes;
    switch (Below(3)) {
      case 0:
        bytes = big ? Hex("FE FF") : Hex("FF FE");
        break;
      case 1:
        break;  // no mark: the first unit decides
      default:
        bytes = Utf16Units({static_cast<uint16_t>(0x41 + Below(26))}, big);
    }
    bytes += Utf16Units(units, big);
    if (Below(8) == 0) bytes += static_cast<char>(Below(256));
    return bytes;
  }

 private:
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  uint16_t Unit() {
    static const uint16_t kSpecials[] = {0x20AC, 0x201A, 0x201E, 0x2026, 0x201C, 0x201D, 0x2013,
                                         0x2014, 0x0152, 0x0178, 0x02DC, 0x2122, 0x0081, 0x008D,
                                         0x008F, 0x0090, 0x009D, 0x0080, 0x009F, 0x0100, 0xFEFF,
                                         0xFFFD, 0xFFFF, 0x0D0A, 0x0A0D, 0x1A00, 0x00A0};
    const std::size_t kind = Below(100);
    if (kind < 60) return static_cast<uint16_t>(0x20 + Below(0x5F));
    if (kind < 72) return static_cast<uint16_t>(0xA0 + Below(0x60));
    if (kind < 78) return kSpecials[Below(std::size(kSpecials))];
    if (kind < 84) return static_cast<uint16_t>(Below(3) == 0 ? 0x0A : 0x0D);
    if (kind < 86) return 0;
    if (kind < 90) return static_cast<uint16_t>(Below(0x100));
    if (kind < 95) return static_cast<uint16_t>(0xD800 + Below(0x800));  // surrogates
    return static_cast<uint16_t>(Below(0x10000));
  }

  std::mt19937 random_;
};

// The edges, each a file of its own.
std::vector<std::string> EdgeFiles() {
  return {
      "",
      Hex("FF FE"),
      Hex("FE FF"),
      "A",
      "\r",
      Utf16("4,99 \x80 und ,,Zitat\"\r\n"),  // Latin-1 bytes 80 is U+0080: missing
      Hex("FF FE 34 00 2C 00 39 00 39 00 20 00 AC 20 20 00 1E 20 5A 00 1C 20 20 00 13 20 0D 00 0A"
          " 00"),
      Hex("FE FF 20 AC 00 0A 20 1E 00 0D 20 1C 00 0D 00 0A 20 13"),
      Utf16("ohne Ende"),
      Utf16("Unix\nZeilen\n"),
      Utf16("Mac\rZeilen\r"),
      Utf16("\n\r\r\n\n\r"),
      Utf16(std::string("mit\0NUL\r\0\n", 10)),
      Utf16("\x81\x8D\x8F\x90\x9D\x80\x9F\xA0\xFF"),
      Hex("FF FE 3D D8 00 DE 0D 00 0A 00 3D D8 41 00 00 DE 3D D8"),
      Hex("FF FE 3D D8 00 00 00 DE"),
      Hex("FF FE 41 00 42"),
      Hex("FF FE 41 00 1A 20 42 00 1A 00 43 00"),
      Hex("41 00 0D 00 0A 00"),
      Hex("00 41 00 0D 00 0A"),
      Hex("00 00 41 00 0A"),
      "Schon ANSI\nmit LF\r\nund CR\r",
      std::string(100000, 'a') + "\n",
      Utf16(std::string(70000, 'x') + "\n" + std::string(40000, 'y')),
  };
}

class Windows1252Program : public ::testing::Test {
 protected:
  // The files, each written to the drive's TMP as Fnnnn.TXT.
  std::vector<std::string> Place(const std::vector<std::string>& files) {
    fs::create_directories(drive_.Path("TMP"));
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < files.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "F%04zu.TXT", i);
      paths.push_back(drive_.Path("TMP/") + name);
      WriteHostFile(paths.back(), files[i]);
    }
    return paths;
  }
  RunResult Filter(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::vector<std::string> all{"--windows-1252", "--convert"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunBinary(kProgram, all, {{"KALMIRON_DRIVE_C", drive_.Path("missing")}, {"LC_ALL", "C"}},
                     input);
  }
  RunResult Pass(const std::vector<std::string>& arguments) {
    return RunBinary(kProgram, arguments, {{"KALMIRON_DRIVE_C", drive_.Root()}, {"LC_ALL", "C"}},
                     "\x1b");
  }

  // The filter on each file as named, and on one in ten as standard input,
  // gives the model's bytes and the line about what it could not write.
  void FilterEachAsTheModel(const std::vector<std::string>& paths) {
    const std::vector<Expected> expected = Model(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      const Expected& e = expected[i];
      const RunResult named = Filter({paths[i]});
      ASSERT_EQ(Difference(named.out, e.bytes), "");
      if (e.missing == 0) {
        EXPECT_EQ(named.status, 0);
      }
      std::string err;
      if (e.notUtf16) {
        err = "kalmiron: " + paths[i] + ": not UTF-16 text, copied with its line ends made CR LF\n";
      } else if (e.missing != 0) {
        err = MissingLine(paths[i], e) + "\n";
      }
      EXPECT_EQ(named.err, err);
      if (i % 10 == 0) {
        const RunResult piped = Filter({}, ReadHostFile(paths[i]).value_or(""));
        EXPECT_EQ(Difference(piped.out, e.bytes), "");
        EXPECT_EQ(piped.status, named.status);
      }
    }
  }

  TempDrive drive_;
};

TEST_F(Windows1252Program, TheFilterWritesWhatTheModelWrites) {
  FilterEachAsTheModel(Place(EdgeFiles()));
}

TEST_F(Windows1252Program, EveryCharacterInBothByteOrdersIsTheModels) {
  const std::vector<uint16_t> units = EveryCharacter();
  FilterEachAsTheModel(Place({Hex("FF FE") + Utf16Units(units), Utf16Units(units, true)}));
}

TEST_F(Windows1252Program, RandomFilesAreTheModels) {
  RandomFiles random(20270102);
  std::vector<std::string> files;
  for (int i = 0; i < 150; ++i) files.push_back(random.File());
  FilterEachAsTheModel(Place(files));
}

// A pass converts each file of C:\TMP as the model does, shows how many lines
// it converted, says what it could not write, and ends as a pass does.
TEST_F(Windows1252Program, APassWritesWhatTheModelWritesAndCountsTheLines) {
  RandomFiles random(777);
  std::vector<std::string> files = EdgeFiles();
  for (int i = 0; i < 40; ++i) files.push_back(random.File());
  const std::vector<std::string> paths = Place(files);
  const std::vector<Expected> expected = Model(paths);
  const RunResult pass = Pass({"--windows-1252"});
  EXPECT_EQ(pass.status, 0) << pass.err;
  std::string err;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string name = fs::path(paths[i]).filename().string();
    SCOPED_TRACE(name);
    const Expected& e = expected[i];
    EXPECT_EQ(Difference(ReadHostFile(drive_.Path("TMP/ANSI/" + name)).value_or("(none)"), e.bytes),
              "");
    if (e.notUtf16) {
      err += "kalmiron: C:\\TMP\\" + name +
             ": not UTF-16 text, copied with its line ends made CR LF\n";
    } else if (e.missing != 0) {
      err += MissingLine("C:\\TMP\\" + name, e) + "\n";
    }
    // The last count shown for the file, if any, is its lines.
    const std::size_t shown = pass.out.find(" " + name + "\r\n");
    ASSERT_NE(shown, std::string::npos);
    const std::size_t next = pass.out.find("Bearbeitete Datei", shown);
    const std::string part = pass.out.substr(shown, next - shown);
    std::smatch count;
    std::string last = "0";
    for (auto at = part.cbegin();
         std::regex_search(at, part.cend(), count, std::regex(" (\\d+) \r\n"));
         at = count.suffix().first)
      last = count[1];
    EXPECT_EQ(last, std::to_string(e.lines));
  }
  EXPECT_EQ(pass.err, err);
  EXPECT_NE(pass.out.find("Fertig! " + std::to_string(paths.size()) + " Datei(en) konvertiert"),
            std::string::npos);
}

// The default conversion is not changed by the option's being there before:
// a second pass without it writes the bytes it always wrote.
TEST_F(Windows1252Program, WithoutTheOptionAPassAndTheFilterKeepTheirBytes) {
  const std::string euro = Hex("FF FE 41 00 AC 20 0A 00 42 00");
  const std::vector<std::string> paths = Place({euro});
  ASSERT_EQ(Pass({"--windows-1252"}).status, 0);
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/ANSI/F0000.TXT")), Hex("41 80 0D 0A 42"));
  const RunResult pass = Pass({});
  EXPECT_EQ(pass.status, 0);
  EXPECT_EQ(ReadHostFile(drive_.Path("TMP/ANSI/F0000.TXT")), Hex("41 AC 20 42 0D 0A"));
  EXPECT_EQ(RunBinary(kProgram, {"--convert", paths[0]}, {}).out, Hex("41 AC 20 42 0D 0A"));
}

}  // namespace
