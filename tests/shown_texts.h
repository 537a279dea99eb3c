#pragma once
// What the program shows, written down here as a user reads it on the screen
// (the tests compare the program's output with these, so they do not take
// them from the program's own tables).

#include <cstdint>
#include <string>
#include <string_view>

namespace kal::testing {

/// The key prompt at the end of a pass, the whole item from row 22, column 5 on.
inline constexpr std::string_view kKeyPrompt =
    "      [beliebige Taste]...Beenden     [Eing]...Neue Konvertierung      ";

/// The part of the key prompt that shows it is up, wherever it is looked for
/// (a pane's row, a transcript).
inline constexpr std::string_view kKeyPromptUp = "[Eing]...Neue Konvertierung";

/// The continue prompt after a fatal report, as a UTF-8 terminal shows it.
inline constexpr std::string_view kContinuePrompt = "Beliebige Taste zum Fortsetzen dr\u00FCcken";

/// A number item: the sign position (a blank or "-"), the digits, one blank.
inline std::string NumberItem(int64_t value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

}  // namespace kal::testing
