#pragma once
// The fixed texts of the screen layout, as the bytes (code page 437) that the
// program writes.

#include <string_view>

namespace kal {

/// The title bar of row 1: the program's name and purpose, blank-padded to the
/// full 80 columns so the bar spans the row.
inline constexpr std::string_view kTitleText =
    "         KALMIRON V1.0 -  Unicode-ANSI-Konverter"
    "                                ";
static_assert(kTitleText.size() == 80);

/// Rows of the block-letter banner, and its width in columns.
inline constexpr int kBannerRowCount = 4;
inline constexpr int kBannerWidth = 41;

/// Banner row `row` (1-4): full and half block glyphs and blanks that together
/// spell KALMIRON.
std::string_view BannerRow(int row);

/// The description lines below the banner.
inline constexpr int kDescriptionLineCount = 3;
inline constexpr std::string_view kDescriptionLines[kDescriptionLineCount] = {
    " Dieses Programm konvertiert alle im Verzeichnis C:\\TMP\\ vorgefundenen",
    " Unicode-Textdateien *.TXT ins Windows-ANSI-Format und hinterlegt sie",
    " dort im Unterverzeichnis ANSI\\ .",
};
static_assert(kDescriptionLines[0].size() == 70 && kDescriptionLines[1].size() == 69 &&
              kDescriptionLines[2].size() == 33);

/// The key prompt of the end of a pass.
inline constexpr std::string_view kKeyPrompt =
    "      [beliebige Taste]...Beenden     [Eing]...Neue Konvertierung      ";
static_assert(kKeyPrompt.size() == 71);

/// The label in front of the name of the file being converted.
inline constexpr std::string_view kCurrentFileLabel = "Bearbeitete Datei   : ";
/// The label in front of the running line count.
inline constexpr std::string_view kLineCountLabel = "Umgewandelte Zeilen : ";
static_assert(kCurrentFileLabel.size() == 22 && kLineCountLabel.size() == 22);

/// The completion line's pieces around the file count.
inline constexpr std::string_view kDoneText = "Fertig!";
inline constexpr std::string_view kConvertedText = "Datei(en) konvertiert und in ";
inline constexpr std::string_view kStoredText = "C:\\TMP\\ANSI\\ hinterlegt";

}  // namespace kal
