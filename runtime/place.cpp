#include "runtime/place.h"

namespace kal {

Place PlaceOf(CallSite site) { return Place{kCodeBlock, site.position()}; }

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
