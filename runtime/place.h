#pragma once
// The place of a fatal report: which call of an operation failed.
//
// A place is written as BBBB:FLLL in hex. BBBB is the code block, the same for
// every report (0x4B41). F is the number of the source file that holds the
// call in the table of place.cpp, and LLL is the line of the call in that file,
// modulo 0x1000. So "4B41:1029" is line 0x029 = 41 of main/main_loop.cpp.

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
