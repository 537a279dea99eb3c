/*
 * Runs small program bodies through RunToEnd and checks three results: the report bytes, the exit
 * status and the order of the stop steps. The fixture swaps the global registry of stop steps for
 * fakes that write into a log, and puts the saved registry back after each test. The console flags
 * and CurrentError are global too, so they are reset around each test. Two plain tests at the end
 * cover the format of places and the message table without the fixture.
 */
#include "runtime/stop_sequence.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/console_flags.h"
#include "runtime/message_table.h"
#include "runtime/place.h"

namespace kal {
namespace {

// Captures what the stop sequence does, in order.
struct StopLog {
  std::string output;
  std::vector<std::string> steps;
  int closeFailures = 0;  // closes that fail before one succeeds
};
// The stop steps are plain function pointers, so their lambdas cannot capture the fixture; they
// reach the running test's log through this pointer. It is null between tests.
StopLog* Log = nullptr;

class StopSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log = &log_;
    saved_ = TheStopServices();
    // writePrompt and errorLinesFor stay null here. The continue prompt therefore goes through
    // writeReport and lands in `output` behind the report.
    TheStopServices() = StopServices{
        .closeChannels =
            [] {
              Log->steps.push_back("close");
              if (Log->closeFailures > 0) {
                // Counted down before the raise, which does not return. With 2 set, the first two
                // closes raise and the third succeeds.
                --Log->closeFailures;
                RaiseError(kDiskFull);
              }
            },
        .writeReport = [](std::string_view bytes) { Log->output += bytes; },
        .awaitKey = [] { Log->steps.push_back("key"); },
        .restore = [] { Log->steps.push_back("restore"); },
    };
    CurrentError = 0;
  }
  void TearDown() override {
    TheStopServices() = saved_;
    InputIsConsole = OutputIsConsole = false;
    Log = nullptr;
  }
  StopLog log_;
  StopServices saved_;
};

// The literal is split after \x81 because a hex escape takes in every hex digit that follows, and
// the "c" of "cken" is one.
constexpr std::string_view kPrompt =
    "\r\nBeliebige Taste zum Fortsetzen dr\x81"
    "cken";

TEST_F(StopSequenceTest, ReportOfAnErrorNumberIsExact) {
  InputIsConsole = OutputIsConsole = false;
  // The report names the place of the RaiseError call, which must stay on the line directly below
  // this one.
  const int line = __LINE__ + 1;
  const int status = RunToEnd([] { RaiseError(kFileNotFound); });
  char place[16];
  std::snprintf(place, sizeof place, "4B41:0%03X", line);
  EXPECT_EQ(log_.output,
            std::string("\r\nDatei nicht gefunden in Modul KALMIRON an Adresse ") + place + "\r\n");
  EXPECT_EQ(status, 53);
  EXPECT_EQ(CurrentError, 53);
  EXPECT_EQ(log_.steps, (std::vector<std::string>{"close", "restore"}));
}

TEST_F(StopSequenceTest, PromptOnlyWhenBothStreamsAreTheConsole) {
  struct Case {
    bool inputIsConsole, outputIsConsole;
    bool prompt;
  };
  for (const Case& c : std::vector<Case>{
           {true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}}) {
    // Assigning to the same object empties the log while `Log` keeps pointing to it.
    log_ = StopLog{};
    InputIsConsole = c.inputIsConsole;
    OutputIsConsole = c.outputIsConsole;
    RunToEnd([] { RaiseError(kDiskFull); });
    const bool prompted = log_.output.find(kPrompt) != std::string::npos;
    EXPECT_EQ(prompted, c.prompt) << c.inputIsConsole << c.outputIsConsole;
    if (c.prompt) {
      EXPECT_TRUE(log_.output.ends_with(std::string(kPrompt) + "\r\n"));
      EXPECT_EQ(log_.steps, (std::vector<std::string>{"close", "key", "restore"}));
    }
  }
}

TEST_F(StopSequenceTest, EndsAndExitStatuses) {
  InputIsConsole = OutputIsConsole = true;  // the console: a prompt would show for an error number
  struct Case {
    std::function<void()> body;
    int status;
    std::string output;
  };
  // A signal stop gives 128 plus the signal number, so SIGTERM (15) ends with 143. The last two
  // codes are reported without a place and end with 255.
  const std::vector<Case> cases{
      {[] {}, 0, ""},
      {[] { StopProgram(); }, 0, ""},
      {[] { throw SignalStop{SIGTERM}; }, 128 + SIGTERM, ""},
      {[] { throw SignalStop{SIGHUP}; }, 128 + SIGHUP, ""},
      {[] { RaiseError(kDosVersionTooOld); }, 255,
       "\r\nDOS 2.10 oder h\x94"
       "here Version erforderlich\r\n"},
      {[] { RaiseError(kFarHeapCorrupt); }, 255,
       "\r\nFar Heap besch\x84"
       "digt\r\n"},
  };
  for (const Case& c : cases) {
    log_ = StopLog{};
    EXPECT_EQ(RunToEnd(c.body), c.status);
    EXPECT_EQ(log_.output, c.output);
    EXPECT_EQ(log_.steps, (std::vector<std::string>{"close", "restore"}));  // no key wait
  }
}

TEST_F(StopSequenceTest, FailingClosesAreReportedAndTheStopStillEnds) {
  InputIsConsole = OutputIsConsole = false;
  log_.closeFailures = 2;
  const int line = __LINE__ + 1;
  // The body stops normally, which alone would give 0; the failing closes turn the status into 61.
  EXPECT_EQ(RunToEnd([] { StopProgram(); }), 61);
  EXPECT_EQ(log_.steps, (std::vector<std::string>{"close", "close", "close", "restore"}));
  // Each failing close is reported with the place of the call that started the stop.
  char place[16];
  std::snprintf(place, sizeof place, "4B41:0%03X", line);
  const std::string report =
      std::string("\r\nDiskette/Festplatte voll in Modul KALMIRON an Adresse ") + place + "\r\n";
  EXPECT_EQ(log_.output, report + report);
  EXPECT_EQ(CurrentError, 61);
}

TEST(Place, FormatAndCallSite) {
  EXPECT_EQ(FormatPlace({0x4B41, 0x00A5}), "4B41:00A5");
  EXPECT_EQ(FormatPlace({0, 0}), "0000:0000");
  EXPECT_EQ(FormatPlace({0xFFFF, 0xABCD}), "FFFF:ABCD");
  const CallSite here = CallSite();
  const Place place = PlaceOf(here);
  EXPECT_EQ(place.block, kCodeBlock);
  EXPECT_EQ(place.position, here.line() & 0xFFF);  // this file has no number of its own
}

TEST(MessageTable, EveryErrorNumberHasItsText) {
  const std::vector<std::pair<uint16_t, std::string_view>> expected{
      {5,
       "Unzul\x84"
       "ssiger Funktionsaufruf"},
      {7,
       "Speicherkapazit\x84"
       "t reicht nicht aus"},
      {14,
       "Platz f\x81"
       "r Zeichenkette nicht ausreichend"},
      {25,
       "Ger\x84"
       "tefehler"},
      {52, "Falscher Dateiname oder Dateinummer"},
      {53, "Datei nicht gefunden"},
      {54, "Falscher Dateimodus"},
      {55,
       "Datei bereits ge\x94"
       "ffnet"},
      {57,
       "Ger\x84"
       "te-E/A-Fehler"},
      {61, "Diskette/Festplatte voll"},
      {62, "Eingabe nach Dateiende"},
      {63, "Falsche Datensatznummer"},
      {64,
       "Unzul\x84"
       "ssiger Dateiname"},
      {67, "Zu viele Dateien"},
      {68,
       "Ger\x84"
       "t nicht verf\x81"
       "gbar"},
      {70, "Zugriff nicht gestattet"},
      {71, "Diskette nicht bereit"},
      {72,
       "Datentr\x84"
       "gerfehler"},
      {75, "Pfad-/Datei-Zugriffsfehler"},
      {76, "Pfad nicht gefunden"},
      {0x9803, "DOS-Speicherbereich Fehler"},
  };
  for (const auto& [code, text] : expected) EXPECT_EQ(MessageForCode(code), text) << code;
  EXPECT_EQ(LookUpMessage(0x1035), "Datei nicht gefunden");  // error n lives under 0x1000 + n
  // The bare error number is no id of the table; only MessageForCode accepts 53 as it is.
  EXPECT_EQ(LookUpMessage(53), "");
  EXPECT_EQ(LookUpMessage(kTextIn), " in ");
  EXPECT_EQ(LookUpMessage(kTextModule), "Modul ");
  EXPECT_EQ(LookUpMessage(kTextAtAddress), " an Adresse ");
  // No other id has a text: the expected ones, 0x9800, 0x9804 and the four pieces.
  int withText = 0;
  // The counter is wider than the ids: a uint16_t would wrap from 0xFFFF to 0 and the loop would
  // not end.
  for (uint32_t id = 0; id <= 0xFFFF; ++id) {
    if (!LookUpMessage(static_cast<uint16_t>(id)).empty()) ++withText;
  }
  // 21 expected texts and 6 others make 27, so a text added to the table must be counted here too.
  EXPECT_EQ(withText, static_cast<int>(expected.size()) + 6);
}

}  // namespace
}  // namespace kal
