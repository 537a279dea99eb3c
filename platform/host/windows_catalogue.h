#pragma once
// The German message catalogue of the Windows programs, built into them from
// po/de.po (cmake/windows-catalogue.cmake), as Windows has no GNU gettext.

#include <string_view>

namespace kal::platform {

/// The catalogue as msgfmt compiles it (the .mo format), its translated
/// entries only.
std::string_view GermanCatalogueBytes();

}  // namespace kal::platform
