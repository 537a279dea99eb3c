#pragma once
// Where drive C: is on this host: the directory named by KALMIRON_DRIVE_C, or
// the default under the user's data directory.

#include <string>

namespace kal::platform {

/// The drive root a start takes, before anything checks or creates it.
struct DriveRootChoice {
  /// The host directory as named or as the default; empty when there is no
  /// default because the user has no home directory.
  std::string path;
  /// Named by KALMIRON_DRIVE_C: it must exist and is never created. The
  /// default is created with its TMP directory at the first start.
  bool named = false;
};

/// KALMIRON_DRIVE_C when it is set and not empty; else
/// $XDG_DATA_HOME/kalmiron/drive_c when XDG_DATA_HOME is an absolute path (a
/// relative one is to be ignored), else ~/.local/share/kalmiron/drive_c.
/// Reads only the environment and the password entry.
DriveRootChoice ChooseDriveRoot();

/// The paragraph of --help that says where drive C: is on this host (`root`,
/// as ChooseDriveRoot gives it) and how to point it elsewhere, in the
/// language of the host messages.
std::string DriveRootHelp(const DriveRootChoice& root);

}  // namespace kal::platform
