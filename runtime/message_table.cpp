#include "runtime/message_table.h"

#include <array>

namespace kal {
namespace {

/// One record of the message table.
struct MessageRecord {
  uint16_t id;
  std::string_view text;
};

// Umlauts as code page 437 bytes: \x84 is ä, \x94 is ö, \x81 is ü. Each escape
// ends its literal so that a following letter is not read as a hex digit.
constexpr std::array<MessageRecord, 27> Records{{
    {0x1005,
     "Unzul\x84"
     "ssiger Funktionsaufruf"},
    {0x1007,
     "Speicherkapazit\x84"
     "t reicht nicht aus"},
    {0x100E,
     "Platz f\x81"
     "r Zeichenkette nicht ausreichend"},
    {0x1019,
     "Ger\x84"
     "tefehler"},
    {0x1034, "Falscher Dateiname oder Dateinummer"},
    {0x1035, "Datei nicht gefunden"},
    {0x1036, "Falscher Dateimodus"},
    {0x1037,
     "Datei bereits ge\x94"
     "ffnet"},
    {0x1039,
     "Ger\x84"
     "te-E/A-Fehler"},
    {0x103D, "Diskette/Festplatte voll"},
    {0x103E, "Eingabe nach Dateiende"},
    {0x103F, "Falsche Datensatznummer"},
    {0x1040,
     "Unzul\x84"
     "ssiger Dateiname"},
    {0x1043, "Zu viele Dateien"},
    {0x1044,
     "Ger\x84"
     "t nicht verf\x81"
     "gbar"},
    {0x1046, "Zugriff nicht gestattet"},
    {0x1047, "Diskette nicht bereit"},
    {0x1048,
     "Datentr\x84"
     "gerfehler"},
    {0x104B, "Pfad-/Datei-Zugriffsfehler"},
    {0x104C, "Pfad nicht gefunden"},
    {0x9800,
     "DOS 2.10 oder h\x94"
     "here Version erforderlich"},
    {0x9803, "DOS-Speicherbereich Fehler"},
    {0x9804,
     "Far Heap besch\x84"
     "digt"},
    {kTextIn, " in "},
    {kTextModule, "Modul "},
    {kTextAtAddress, " an Adresse "},
    {kTextContinuePrompt,
     "Beliebige Taste zum Fortsetzen dr\x81"
     "cken"},
}};

}  // namespace

std::string_view LookUpMessage(uint16_t id) {
  for (const MessageRecord& record : Records) {
    if (record.id == id) return record.text;
  }
  return {};
}

std::string_view MessageForCode(uint16_t code) {
  return LookUpMessage(code < 0x9800 ? static_cast<uint16_t>(0x1000 + code) : code);
}

}  // namespace kal
