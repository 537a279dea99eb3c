#pragma once
// The folder ANSI beside a file named on the command line, which the file's
// converted copy goes into under the file's own name. One such folder is in
// use at a time: made the drive root, so the copy is written by the drive's
// output rules, and locked for this process as a pass locks its folders.

#include <string>

#include "runtime/call_site.h"

namespace kal {

/// Where the copy of a file goes.
struct CopyTarget {
  std::string path;     ///< the copy's host path; empty when `problem` says why not
  std::string problem;  ///< one line: another running program holds the folder
};

/// The host path of the folder ANSI beside the host file `file`.
std::string CopyFolderOf(const std::string& file);

/// Makes the folder ANSI beside the host file `file` ready for its copy:
/// made when missing, the drive root, and locked for this process in place of
/// the folder before (kept when it is that very folder, by any name). Raises
/// the error of an open for Output when the folder cannot be made or opened.
CopyTarget PrepareCopyFolder(const std::string& file, CallSite site = {});

}  // namespace kal
