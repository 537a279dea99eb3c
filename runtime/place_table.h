#pragma once
// The numbers of the call sites that a fatal report can name.
//
// The second value of a place is FNNN in hex: F is the number of the source
// file that makes the call, NNN the site's number in that file. Both are given
// here once and kept: the README, the manual page and the users' notes cite
// them. A new call gets the next free number of its file; a call that goes
// away leaves its number unused. The checks at the end of this file refuse a
// number given twice or one whose first digit is not its file's.

#include <array>
#include <cstdint>
#include <string_view>

namespace kal {

/// The source files that call run-time operations, by their number. Number 0
/// stands for every file outside the program (tests, benchmarks).
inline constexpr std::array<std::string_view, 16> kSourceFiles{
    "",                             // 0: outside the program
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
    "main/convert_filter.cpp",      // B
    "",                             // C
    "",                             // D
    "",                             // E
    "",                             // F
};

struct SiteNumber {
  std::string_view file;  ///< as in kSourceFiles
  std::string_view name;  ///< unique in its file
  uint16_t position;
};

// clang-format off
inline constexpr SiteNumber kSiteNumbers[] = {
    // main/main_loop.cpp
    {"main/main_loop.cpp", "paint: screen colours", 0x1001},
    {"main/main_loop.cpp", "paint: title colours", 0x1002},
    {"main/main_loop.cpp", "paint: title", 0x1003},
    {"main/main_loop.cpp", "paint: frame blank", 0x1004},
    {"main/main_loop.cpp", "paint: frame left", 0x1005},
    {"main/main_loop.cpp", "paint: frame right", 0x1006},
    {"main/main_loop.cpp", "paint: bottom row", 0x1007},
    {"main/main_loop.cpp", "paint: text colours", 0x1008},
    {"main/main_loop.cpp", "paint: banner position", 0x1009},
    {"main/main_loop.cpp", "paint: banner row", 0x100A},
    {"main/main_loop.cpp", "paint: description position", 0x100B},
    {"main/main_loop.cpp", "paint: description line", 0x100C},
    {"main/main_loop.cpp", "row 12: frame colour", 0x100D},
    {"main/main_loop.cpp", "row 12: position", 0x100E},
    {"main/main_loop.cpp", "row 12: frame blank", 0x100F},
    {"main/main_loop.cpp", "row 12: text colour", 0x1010},
    {"main/main_loop.cpp", "names: list name", 0x1011},
    {"main/main_loop.cpp", "names: open list", 0x1012},
    {"main/main_loop.cpp", "names: at end", 0x1013},
    {"main/main_loop.cpp", "names: read name", 0x1014},
    {"main/main_loop.cpp", "names: label position", 0x1015},
    {"main/main_loop.cpp", "names: label", 0x1016},
    {"main/main_loop.cpp", "names: field position", 0x1017},
    {"main/main_loop.cpp", "names: name position", 0x1018},
    {"main/main_loop.cpp", "names: count position", 0x1019},
    {"main/main_loop.cpp", "names: count label", 0x101A},
    {"main/main_loop.cpp", "names: count field position", 0x101B},
    {"main/main_loop.cpp", "names: close list", 0x101C},
    {"main/main_loop.cpp", "names: delete list", 0x101D},
    {"main/main_loop.cpp", "done: position", 0x101E},
    {"main/main_loop.cpp", "done: text", 0x101F},
    {"main/main_loop.cpp", "done: converted", 0x1020},
    {"main/main_loop.cpp", "done: stored", 0x1021},
    {"main/main_loop.cpp", "done: prompt position", 0x1022},
    {"main/main_loop.cpp", "done: prompt colours", 0x1023},
    {"main/main_loop.cpp", "done: prompt", 0x1024},
    {"main/main_loop.cpp", "pass: make directory command", 0x1025},
    {"main/main_loop.cpp", "pass: make directory", 0x1026},
    {"main/main_loop.cpp", "pass: poll key", 0x1027},
    {"main/main_loop.cpp", "pass: enter key", 0x1028},
    {"main/main_loop.cpp", "leave: stop", 0x1029},

    // conversion/listing_scan.cpp
    {"conversion/listing_scan.cpp", "line: blank", 0x2001},
    {"conversion/listing_scan.cpp", "line: lower case", 0x2002},
    {"conversion/listing_scan.cpp", "line: short pattern", 0x2003},
    {"conversion/listing_scan.cpp", "line: find short", 0x2004},
    {"conversion/listing_scan.cpp", "line: long pattern", 0x2005},
    {"conversion/listing_scan.cpp", "line: find long", 0x2006},
    {"conversion/listing_scan.cpp", "line: byte after", 0x2007},
    {"conversion/listing_scan.cpp", "line: byte before", 0x2008},
    {"conversion/listing_scan.cpp", "line: long name", 0x2009},
    {"conversion/listing_scan.cpp", "line: window", 0x200A},
    {"conversion/listing_scan.cpp", "line: window byte", 0x200B},
    {"conversion/listing_scan.cpp", "line: name byte", 0x200C},
    {"conversion/listing_scan.cpp", "line: name part", 0x200D},
    {"conversion/listing_scan.cpp", "line: extension", 0x200E},
    {"conversion/listing_scan.cpp", "line: short name", 0x200F},
    {"conversion/listing_scan.cpp", "scan: list command", 0x2010},
    {"conversion/listing_scan.cpp", "scan: run list", 0x2011},
    {"conversion/listing_scan.cpp", "scan: listing name", 0x2012},
    {"conversion/listing_scan.cpp", "scan: open listing", 0x2013},
    {"conversion/listing_scan.cpp", "scan: name list name", 0x2014},
    {"conversion/listing_scan.cpp", "scan: open name list", 0x2015},
    {"conversion/listing_scan.cpp", "scan: at end", 0x2016},
    {"conversion/listing_scan.cpp", "scan: read line", 0x2017},
    {"conversion/listing_scan.cpp", "scan: write name", 0x2018},
    {"conversion/listing_scan.cpp", "scan: close", 0x2019},
    {"conversion/listing_scan.cpp", "scan: delete listing name", 0x201A},
    {"conversion/listing_scan.cpp", "scan: delete listing", 0x201B},

    // conversion/convert_file.cpp
    {"conversion/convert_file.cpp", "input directory", 0x3001},
    {"conversion/convert_file.cpp", "input name", 0x3002},
    {"conversion/convert_file.cpp", "open input", 0x3003},
    {"conversion/convert_file.cpp", "output directory", 0x3004},
    {"conversion/convert_file.cpp", "output name", 0x3005},
    {"conversion/convert_file.cpp", "open output", 0x3006},
    {"conversion/convert_file.cpp", "at end first", 0x3007},
    {"conversion/convert_file.cpp", "read first line", 0x3008},
    {"conversion/convert_file.cpp", "first two bytes", 0x3009},
    {"conversion/convert_file.cpp", "mark FF", 0x300A},
    {"conversion/convert_file.cpp", "mark FE", 0x300B},
    {"conversion/convert_file.cpp", "mark FF FE", 0x300C},
    {"conversion/convert_file.cpp", "mark FE second", 0x300D},
    {"conversion/convert_file.cpp", "mark FF second", 0x300E},
    {"conversion/convert_file.cpp", "mark FE FF", 0x300F},
    {"conversion/convert_file.cpp", "remove mark", 0x3010},
    {"conversion/convert_file.cpp", "remove line feeds", 0x3011},
    {"conversion/convert_file.cpp", "write first line", 0x3012},
    {"conversion/convert_file.cpp", "at end", 0x3013},
    {"conversion/convert_file.cpp", "read line", 0x3014},
    {"conversion/convert_file.cpp", "count position", 0x3015},
    {"conversion/convert_file.cpp", "write line", 0x3016},
    {"conversion/convert_file.cpp", "close", 0x3017},
    {"conversion/convert_file.cpp", "open host input", 0x3018},
    {"conversion/convert_file.cpp", "close host input", 0x3019},
    {"conversion/convert_file.cpp", "watch input", 0x301A},
    {"conversion/convert_file.cpp", "measure long line", 0x301B},
    {"conversion/convert_file.cpp", "read block", 0x301C},
    {"conversion/convert_file.cpp", "write block", 0x301D},
    {"conversion/convert_file.cpp", "write end", 0x301E},
    {"conversion/convert_file.cpp", "block count position", 0x301F},

    // screen/screen.cpp
    {"screen/screen.cpp", "standard output refused", 0x5001},

    // runtime/text_channel.cpp
    {"runtime/text_channel.cpp", "stop: close every channel", 0x6001},

    // runtime/byte_string.cpp
    {"runtime/byte_string.cpp", "copy", 0x8001},
    {"runtime/byte_string.cpp", "copy assignment", 0x8002},

    // runtime/stop_sequence.cpp
    {"runtime/stop_sequence.cpp", "stop from outside", 0x9001},

    // main/convert_filter.cpp
    {"main/convert_filter.cpp", "open standard output", 0xB001},
    {"main/convert_filter.cpp", "empty name", 0xB002},
    {"main/convert_filter.cpp", "close standard output", 0xB003},
    {"main/convert_filter.cpp", "drop channels", 0xB004},
    {"main/convert_filter.cpp", "open copy folder", 0xB005},
    {"main/convert_filter.cpp", "open copy", 0xB006},
    {"main/convert_filter.cpp", "close copy", 0xB007},

    // screen/key_poll.cpp
    {"screen/key_poll.cpp", "input exhausted", 0xA001},
};
// clang-format on

/// True when `path` is the file `name` (a path below the repository root) or
/// ends in it.
constexpr bool IsSourceFile(std::string_view path, std::string_view name) {
  return path.ends_with(name) &&
         (path.size() == name.size() || path[path.size() - name.size() - 1] == '/');
}

/// The number of the source file `path` (a path ending in an entry of
/// kSourceFiles), or 0 for a file outside the program. A source file of the
/// program's own directories that the table does not know does not compile.
consteval uint16_t SourceFileNumber(std::string_view path) {
  for (std::size_t i = 1; i < kSourceFiles.size(); ++i) {
    if (!kSourceFiles[i].empty() && IsSourceFile(path, kSourceFiles[i])) {
      return static_cast<uint16_t>(i);
    }
  }
  const std::string_view file = path.substr(path.rfind('/') + 1);
  const std::string_view directory = path.substr(0, path.size() - file.size());
  const bool outside = file.ends_with("_test.cpp") || directory.ends_with("/tests/") ||
                       directory.ends_with("/bench/") || directory.ends_with("/fuzz/");
  for (std::string_view area : {"main/", "screen/", "conversion/", "runtime/"}) {
    if (!outside && IsSourceFile(directory, area)) {
      throw "this source file calls run-time operations: give it a number in kSourceFiles";
    }
  }
  return 0;
}

/// The position of the site `name` called from `path`.
consteval uint16_t SitePosition(std::string_view path, std::string_view name) {
  const uint16_t file = SourceFileNumber(path);
  for (const SiteNumber& site : kSiteNumbers) {
    if (site.name == name && site.file == kSourceFiles[file] && file != 0) return site.position;
  }
  throw "no such site in this file's part of kSiteNumbers (runtime/place_table.h)";
}

consteval bool SiteNumbersAreSound() {
  for (std::size_t i = 0; i < std::size(kSiteNumbers); ++i) {
    const SiteNumber& site = kSiteNumbers[i];
    if (site.position >> 12 == 0 || kSourceFiles[site.position >> 12] != site.file) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kSiteNumbers[j].position == site.position) return false;
      if (kSiteNumbers[j].file == site.file && kSiteNumbers[j].name == site.name) return false;
    }
  }
  return true;
}
static_assert(SiteNumbersAreSound(),
              "each site number once, unique names per file, first digit the file's");

}  // namespace kal
