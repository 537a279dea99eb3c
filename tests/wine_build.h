#pragma once
// The Windows build and Wine, as the whole-program tests under Wine find
// them.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kal::testing {

/// The Windows build's folder: KALMIRON_WINDOWS_BUILD, else build-windows/ of
/// the source tree.
inline std::string WindowsBuild() {
  const char* named = std::getenv("KALMIRON_WINDOWS_BUILD");
  return named != nullptr && *named != '\0' ? named : KALMIRON_SOURCE_DIR "/build-windows";
}

/// Whether a missing Windows program fails a test rather than skipping it:
/// when the build is named (as CI does), it must be there; the Linux suite
/// alone runs without one.
inline bool WindowsBuildRequired() { return std::getenv("KALMIRON_WINDOWS_BUILD") != nullptr; }

/// The Wine prefix: WINEPREFIX when set, so that a machine's one prefix
/// serves every test, else the Windows build's own (as its ctest uses).
inline std::string WinePrefix() {
  const char* named = std::getenv("WINEPREFIX");
  return named != nullptr && *named != '\0' ? named : WindowsBuild() + "/wine";
}

/// The Windows path of a host path, through Wine's Z: drive.
inline std::string WindowsPath(const std::string& hostPath) {
  std::string path = "Z:" + hostPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

/// Wine's loader, or empty when Wine is not installed.
inline std::string WineLoader() {
  std::string found;
  for (const char* wine : {"/usr/lib/wine/wine64", "/usr/bin/wine64"}) {
    if (std::filesystem::exists(wine)) found = wine;
  }
  return found;
}

}  // namespace kal::testing
