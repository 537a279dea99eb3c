#pragma once
// The files and channels a conversion pass works with, named once for the
// listing scan, the file conversion and the main loop.

#include <string_view>

namespace kal {

/// The listing of C:\TMP that the interpreter writes and the listing scan reads.
inline constexpr std::string_view kListingFile = "c:\\tmp\\dirlist.tmp";
/// The names the listing scan found, one per line, read by the main loop.
inline constexpr std::string_view kNameListFile = "c:\\tmp\\dirtxt.tmp";

/// The channel a file is read on: the listing, or the input of a conversion.
inline constexpr int kReadChannel = 1;
/// The channel a file is written on: the name list, or a converted file.
inline constexpr int kWriteChannel = 2;
/// The channel the main loop reads the name list file on while files are converted.
inline constexpr int kNameListChannel = 3;

}  // namespace kal
