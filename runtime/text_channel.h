#pragma once
// Numbered text channels on files of drive C:, with the line rules of reading
// and writing. Every failure raises its run-time error.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/drive/file_system.h"
#include "runtime/byte_string.h"

namespace kal {

enum class ChannelMode { Input, Output };

/// The file system the channels resolve, open and delete in from now on: the
/// host's (platform::HostFileSystem) unless another is given, as a test gives
/// its fake. Channels already open keep their files.
void UseChannelFiles(platform::FileSystem& files);

/// The file system the channels use.
platform::FileSystem& ChannelFiles();

/// Whether an Input channel ends its readable data at the end mark (0x1A).
/// The conversion reads its input files without it, so a UTF-16 character
/// that holds the byte 0x1A does not cut the file short.
enum class EndMark { Honoured, Ignored };

/// Opens the file `name` on `channel` (1-255) in `mode`.
void OpenChannel(const ByteString& name, int channel, ChannelMode mode,
                 EndMark endMark = EndMark::Honoured, CallSite site = {});
/// Opens, with no drive names involved, the host file at `hostPath` on
/// `channel`: for Input any host path, for Output a file in the drive root's
/// folder (platform/drive/output_folder.h), written by the drive's output
/// rules; with an empty `hostPath` standard input (Input) or standard output
/// (Output). The errors are those of OpenChannel for a file of the drive; an
/// input that is the file an Output channel writes to (standard output when
/// that is a stored file), by any name or as standard input, and an output
/// that is a file open on a channel, are error 55. A standard stream stays
/// open after the channel's close, and standard output that has gone away (a
/// closed pipe) ends the program as a stop by SIGPIPE.
void OpenHostChannel(const std::string& hostPath, int channel, ChannelMode mode,
                     EndMark endMark = EndMark::Honoured, CallSite site = {});

/// Reads the Input channel on up to the next CR or the end of its data and
/// gives the number of bytes passed, NUL bytes not counted as the line reader
/// drops them: how long the rest of a line was that could not be read. A read
/// that fails ends the count.
uint64_t SkipToLineEnd(int channel, CallSite site = {});

/// How many writes to the file of an Output channel have failed so far: an
/// error raised while a file is converted is the output's when it went up.
uint64_t FailedWrites();

/// Whether the host path names a directory, a link followed: the reason an
/// input refused as an access is said as its own.
bool IsHostDirectoryPath(const std::string& hostPath);

/// The own name on the host of the drive file open on the Input channel (its
/// DOS name may be an alias of it); empty for a host file, a stream, an
/// Output channel or one not open.
std::string ChannelHostName(int channel);

/// Sees each block of bytes that the Input channel reads from its file, in
/// order, before the line reader reads its first byte.
using BlockWatcher = std::function<void(std::string_view block)>;
/// Gives every block the open Input channel reads from now on to `watcher`.
void WatchBlocks(int channel, BlockWatcher watcher, CallSite site = {});

/// True when the next read on the Input channel would find no byte.
inline bool AtEnd(int channel, CallSite site = {});
/// The next line of the Input channel, without its line end.
ByteString ReadLine(int channel, CallSite site = {});
/// Whether a line read keeps its LF bytes.
enum class LineFeeds { Kept, Removed };

/// `line` := ReadLine(channel), reusing the line's storage: the new line takes
/// its string space while the old value is still held, as the assignment does.
/// With LineFeeds::Removed every LF byte is then removed from it, as a
/// removal right after the read does: the line read counts them for the
/// errors 5 and 14, and they give their space back.
inline void ReadLineInto(int channel, ByteString& line, LineFeeds lineFeeds = LineFeeds::Kept,
                         CallSite site = {});
/// Writes the line and CR LF to the Output channel.
inline void WriteLine(int channel, const ByteString& line, CallSite site = {});
/// The bytes the Input channel has read and not yet given, reading the next
/// block when none are left; they count as read. Empty when no byte comes:
/// the data end where a line read finds them ended.
std::string_view ReadBytes(int channel, CallSite site = {});
/// Writes the bytes as they are to the Output channel.
void WriteBytes(int channel, std::string_view bytes, CallSite site = {});
/// Closes each listed channel that is open, from the last to the first; an
/// empty list closes every open channel.
void CloseChannels(std::initializer_list<int> channels, CallSite site = {});
/// Deletes every file matching `name` (`*` and `?` are wildcards).
void DeleteFile(const ByteString& name, CallSite site = {});

/// The stop sequence's close: closes every open channel; a channel whose close
/// fails is dropped before its error is raised, so a repeat ends.
void CloseChannelsForStop();

}  // namespace kal

// The inline operations above, with the channel they work on.
#include "runtime/channel.h"  // IWYU pragma: export
