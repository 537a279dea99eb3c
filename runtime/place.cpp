#include "runtime/place.h"

#include <array>
#include <string_view>

namespace kal {
namespace {

// The source files that call run-time operations, by their number in a place.
// Number 0 stands for any other file. Keep the numbers: reports refer to them.
constexpr std::array<std::string_view, 16> SourceFiles{
    "",                             // 0: any other file
    "main/main_loop.cpp",           // 1
    "conversion/listing_scan.cpp",  // 2
    "conversion/convert_file.cpp",  // 3
    "conversion/replace_all.cpp",   // 4
    "screen/screen.cpp",            // 5
    "runtime/text_channel.cpp",     // 6
    "runtime/command.cpp",          // 7
    "runtime/byte_string.cpp",      // 8
    "runtime/stop_sequence.cpp",    // 9
    "screen/key_poll.cpp",          // A
    "",                             // B
    "",                             // C
    "",                             // D
    "",                             // E
    "",                             // F
};

uint16_t FileNumber(std::string_view path) {
  for (std::size_t i = 1; i < SourceFiles.size(); ++i) {
    const std::string_view name = SourceFiles[i];
    if (name.empty() || path.size() < name.size()) continue;
    if (path.substr(path.size() - name.size()) == name &&
        (path.size() == name.size() || path[path.size() - name.size() - 1] == '/')) {
      return static_cast<uint16_t>(i);
    }
  }
  return 0;
}

}  // namespace

Place PlaceOf(CallSite site) {
  const auto position = static_cast<uint16_t>((uint_least32_t{FileNumber(site.file_name())} << 12) |
                                              (site.line() & 0xFFF));
  return Place{kCodeBlock, position};
}

std::string FormatPlace(Place place) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text(9, ':');
  for (int i = 0; i < 4; ++i) {
    text[static_cast<std::size_t>(3 - i)] = Digits[(place.block >> (4 * i)) & 0xF];
    text[static_cast<std::size_t>(8 - i)] = Digits[(place.position >> (4 * i)) & 0xF];
  }
  return text;
}

}  // namespace kal
