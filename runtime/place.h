#pragma once
// The place of a fatal report: which call of an operation failed.
//
// A place is written as BBBB:FNNN in hex. BBBB is the code block, the same for
// every report (0x4B41). FNNN is the number of the call site in the table of
// runtime/place_table.h: F the source file that holds the call, NNN the site
// in it. So "4B41:3003" is the open of the input file in
// conversion/convert_file.cpp, in every build.

#include <cstdint>
#include <string>

#include "runtime/call_site.h"

namespace kal {

/// The code block of every place.
inline constexpr uint16_t kCodeBlock = 0x4B41;

struct Place {
  uint16_t block;
  uint16_t position;
};

/// The place of a call site.
Place PlaceOf(CallSite site);

/// "BBBB:PPPP" with uppercase hex digits and leading zeros.
std::string FormatPlace(Place place);

}  // namespace kal
