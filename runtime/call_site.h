#pragma once
// The call site of a run-time operation, named in the place of a fatal report.
//
// Every call that can end in a report has a number of its own, given once in
// the table of runtime/place_table.h and never changed, so an address names
// the same call in every build however the code around it moves. A call in
// one of the program's source files names its site:
//
//   OpenChannel(name, 1, ChannelMode::Input, EndMark::Honoured, "open input");
//
// The name is looked up while the program is built: a name missing from the
// table, or a call there that leaves its site unnamed, does not compile.

#include <cstdint>
#include <source_location>
#include <string_view>

#include "runtime/place_table.h"

namespace kal {

class CallSite {
 public:
  /// The site `name` of the source file that makes the call.
  consteval CallSite(const char* name, std::source_location where = std::source_location::current())
      : where_(where), position_(SitePosition(where.file_name(), name)) {}

  /// The unnamed site: the default of every operation's site argument
  /// (written `CallSite site = {}`, so the site is the caller's), for callers
  /// outside the program's source files (tests, benchmarks). Their places count
  /// as file 0, with the line of the call.
  consteval CallSite(std::source_location where = std::source_location::current())
      : where_(where), position_(UnnamedPosition(where)) {}

  /// The second value of the place: file digit and the site's number.
  constexpr uint16_t position() const { return position_; }
  /// Where the call is in the source, for diagnostics.
  constexpr const char* file_name() const { return where_.file_name(); }
  constexpr uint_least32_t line() const { return where_.line(); }

 private:
  static consteval uint16_t UnnamedPosition(std::source_location where) {
    if (SourceFileNumber(where.file_name()) != 0) {
      throw "a call in this source file names its site (runtime/place_table.h)";
    }
    return static_cast<uint16_t>(where.line() & 0xFFF);
  }

  std::source_location where_;
  uint16_t position_;
};

}  // namespace kal
