/*
 * Runs ConvertFile against real files on a temporary drive and compares its output byte for byte.
 * Each test puts an input file into TMP, converts it by its bare name and reads the file of the
 * same name from TMP\ANSI. Two further results are shared state that outlives a call: the
 * line-count field on the screen and the global LineCount. Tests that look at the field need it
 * blanked beforehand, since a short conversion leaves it as it was.
 */
#include "conversion/convert_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/drive/drive.h"
#include "runtime/runtime_error.h"
#include "runtime/text_channel.h"
#include "screen/screen.h"
#include "tests/raised_error.h"
#include "tests/test_support.h"

using namespace std::string_literals;

namespace kal {
namespace {

namespace fs = std::filesystem;
using testing::Hex;
using testing::RaisedError;
using testing::ReadHostFile;
using testing::WriteHostFile;

// A drive C: in a fresh temporary directory with C:\TMP and C:\TMP\ANSI, and
// the screen as the main loop leaves it before a file: ten blanks at row 16,
// column 28.
class ConvertFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // create_directory makes one level only, so TMP itself must already exist in the temporary
    // drive.
    fs::create_directory(root_ / "TMP" / "ANSI");
    platform::SetDriveRoot(drive_.Root());
    StartScreen(false);
    SetPosition(16, 28);
    WriteText(ByteString(std::string(10, ' ')), ItemEnd::Open);
  }
  void TearDown() override { CloseChannels({}); }

  fs::path Input(const std::string& name) const { return root_ / "TMP" / name; }
  fs::path Output(const std::string& name) const { return root_ / "TMP" / "ANSI" / name; }

  // The ten cells of the line-count field.
  static std::string CountField() {
    std::string field;
    // Columns 28 to 37 are the same ten cells that SetUp blanks; a shorter range would miss
    // leftovers behind the number.
    for (int column = 28; column < 38; ++column)
      field += static_cast<char>(CellOnScreen(16, column).code);
    return field;
  }

  testing::TempDrive drive_;
  // Initialised from drive_, so it must stay declared after it.
  const fs::path root_ = drive_.Root();
};

TEST_F(ConvertFileTest, ConvertsBytesLineByLine) {
  struct Case {
    const char* what;
    std::string input, output;
    // Null means that the field must still hold its ten blanks, as for inputs that give fewer than
    // two lines.
    const char* countShown;  // the field after the conversion
  };
  const std::string none(10, ' ');
  // The expected bytes follow from splitting at CR bytes, not at characters. In "LE with mark" the
  // lines are "Hi", "!" and a last one made of 00 0A 00, which comes out empty, hence the count 3
  // and the extra 0D 0A. With single bytes the LF directly behind the CR goes with it, so no such
  // line arises. In "0x0A before a CR" the CR does not end the line: it stays in the text, and
  // only the LF is dropped.
  const std::vector<Case> cases{
      {"LE with mark", Hex("FF FE 48 00 69 00 0D 00 0A 00 21 00 0D 00 0A 00"),
       Hex("48 69 0D 0A 21 0D 0A 0D 0A"), " 3        "},
      {"LE without final CR LF", Hex("FF FE 48 00 69 00 0D 00 0A 00 21 00"),
       Hex("48 69 0D 0A 21 0D 0A"), " 2        "},
      {"BE with mark", Hex("FE FF 00 48 00 69 00 0D 00 0A 00 21 00 0D 00 0A"),
       Hex("48 69 0D 0A 21 0D 0A 0D 0A"), " 3        "},
      {"LE without mark", Hex("48 00 69 00 0D 00 0A 00"), Hex("48 69 0D 0A 0D 0A"), " 2        "},
      {"beyond U+00FF, LE", Hex("FF FE C4 00 AC 20 0D 00 0A 00"), Hex("C4 AC 20 0D 0A 0D 0A"),
       " 2        "},
      {"beyond U+00FF, BE", Hex("FE FF 00 C4 20 AC 00 0D 00 0A"), Hex("C4 20 AC 0D 0A 0D 0A"),
       " 2        "},
      {"0x1A is an ordinary byte", Hex("FF FE 41 00 1A 20 42 00 0D 00 0A 00 43 00 0D 00 0A 00"),
       Hex("41 1A 20 42 0D 0A 43 0D 0A 0D 0A"), " 3        "},
      {"0x1A as the first byte", Hex("1A 00 41 00"), Hex("1A 41 0D 0A"), nullptr},
      {"0x0D inside a character", Hex("FF FE 41 00 0D 01 42 00 0D 00 0A 00"),
       Hex("41 0D 0A 01 42 0D 0A 0D 0A"), " 3        "},
      {"0x0A before a CR", Hex("FF FE 41 0A 0D 00 0A 00 42 00 0D 00 0A 00"),
       Hex("41 0D 42 0D 0A 0D 0A"), " 2        "},
      {"single bytes, CR LF", Hex("48 69 0D 0A 21 0D 0A"), Hex("48 69 0D 0A 21 0D 0A"),
       " 2        "},
      {"single bytes, LF only", Hex("48 69 0A 21 0A"), Hex("48 69 21 0D 0A"), nullptr},
      {"empty", "", "", nullptr},
      {"mark only", Hex("FF FE"), Hex("0D 0A"), nullptr},
      {"one-byte first line", Hex("FF 0D 0A"), Hex("FF 0D 0A"), nullptr},
      {"mark on a later line", Hex("41 0D 0A FF FE 42 0D 0A"), Hex("41 0D 0A FF FE 42 0D 0A"),
       " 2        "},
      {"three-byte mark kept", Hex("EF BB BF 41"), Hex("EF BB BF 41 0D 0A"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have left its count here; without blanking, a case with a null
    // countShown would find that old number.
    SetPosition(16, 28);
    WriteText(ByteString(none), ItemEnd::Open);
    WriteHostFile(Input("CASE.TXT"), c.input);
    ConvertFile(ByteString("CASE.TXT"));
    EXPECT_EQ(ReadHostFile(Output("CASE.TXT")), c.output);
    EXPECT_EQ(CountField(), c.countShown ? std::string(c.countShown) : none);
  }
}

TEST_F(ConvertFileTest, ReplacesALongerOldOutput) {
  // The new output has 3 bytes, so a file overwritten without being cut would still end in 997 of
  // these.
  WriteHostFile(Output("OLD.TXT"), std::string(1000, 'x'));
  WriteHostFile(Input("OLD.TXT"), Hex("FF FE 41 00"));
  ConvertFile(ByteString("OLD.TXT"));
  EXPECT_EQ(ReadHostFile(Output("OLD.TXT")), "A\r\n");
  EXPECT_EQ(LineCount, 1);
}

TEST_F(ConvertFileTest, LongTextAcrossManyBlocks) {
  // German text with umlauts in UTF-16 LE; every character lies in U+0001 to
  // U+00FF, so the output is its low bytes, line by line.
  const std::u16string words[] = {u"Grüße aus München, ", u"Änderung der Maße ",
                                  u"Öl für Übergrößen; ", u"123 ¼ ½ ¾ "};
  std::string input = "\xFF\xFE";
  std::string expected;
  const int lines = 3000;
  for (int i = 0; i < lines; ++i) {
    std::u16string line;
    for (int w = 0; w <= i % 7; ++w) line += words[(i + w) % 4];
    line += u"\r\n";
    for (char16_t unit : line) {
      input += static_cast<char>(unit & 0xFF);
      input += static_cast<char>(unit >> 8);
      // The CR is taken over here as a line's own low byte; the LF is skipped because one is
      // appended after the loop, and taking both would double it.
      if (unit != u'\n') expected += static_cast<char>(unit);
    }
    expected += '\n';  // the CR ends the line, the writer adds CR LF
  }
  expected += "\r\n";  // the final CR LF leaves an empty last line
  WriteHostFile(Input("LANG.TXT"), input);
  ConvertFile(ByteString("LANG.TXT"));
  EXPECT_EQ(ReadHostFile(Output("LANG.TXT")), expected);
  EXPECT_EQ(LineCount, lines + 1);
  EXPECT_EQ(CountField(), " 3001     ");
}

TEST_F(ConvertFileTest, MissingFilesRaiseTheirErrors) {
  struct Case {
    const char* what;
    bool input, outputDirectory;
    uint16_t code;
  };
  // The order matters: the second case removes the ANSI directory and nothing puts it back, so the
  // case that needs it has to run first.
  for (const Case& c : {Case{"no input", false, true, kFileNotFound},
                        Case{"no C:\\TMP\\ANSI", true, false, kPathNotFound}}) {
    SCOPED_TRACE(c.what);
    if (c.input) WriteHostFile(Input("X.TXT"), "A");
    if (!c.outputDirectory) fs::remove_all(root_ / "TMP" / "ANSI");
    const uint16_t code = RaisedError([] { ConvertFile(ByteString("X.TXT")); });
    EXPECT_EQ(code, c.code);
    CloseChannels({});
    // remove_all accepts a path that does not exist, which is so in the case without input.
    fs::remove_all(Input("X.TXT"));
  }
}

}  // namespace
}  // namespace kal
