#pragma once
// An open channel: its host file and the buffer between the file and the
// lines, shared by the channel table (runtime/text_channel.cpp) and the line
// reader (runtime/line_reader.cpp), and the operations that every line read or
// written goes through, inline.
//
// The line rules of reading: a line ends at CR, and an LF right after the CR
// goes with it; NUL bytes are left out; other LF bytes stay in the line, and
// an LF with LF or CR bytes right behind it keeps them and one CR with it.
//
// The fast paths here, and what each takes (else the plain path beside it):
// | path              | preconditions                                         |
// |-------------------|-------------------------------------------------------|
// | WriteLine's block | no KALMIRON_SCALAR; the line with CR LF fits in the   |
// | of 16 bytes       | buffer; at most kBufferSlack bytes, in storage of at  |
// |                   | least kBufferSlack (the buffer has that slack past it)|
// | ReadShortLine     | as runtime/short_line.h says                          |

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/drive/file_system.h"
#include "runtime/byte_copy.h"
#include "runtime/byte_string.h"
#include "runtime/call_site.h"
#include "runtime/control_codes.h"
#include "runtime/fast_paths.h"
#include "runtime/runtime_error.h"
#include "runtime/text_channel.h"

namespace kal {

// The host file under a channel is read and written in blocks of this size.
// The channel keeps the rules of its 512-byte buffer: a line costs no host
// call, an output file keeps its old length until the first block is written,
// and every byte is on the host once the channel is closed. Only the moment a
// host failure shows moves with the larger block, as with the disk buffers of
// the old platform.
constexpr std::size_t kHostBlock = 64 * 1024;
/// Bytes a channel's buffer has past its block, so that a short line goes in
/// as one block of this size, whatever its length: a string's least storage.
constexpr std::size_t kBufferSlack = ByteString::kLeastCapacity;

/// An open channel.
struct Channel {
  int number = 0;
  ChannelMode mode = ChannelMode::Input;
  std::string fullName;  ///< by which a second opening of the file is recognised
  std::string hostName;  ///< Input of a drive file: the entry's own name on the host
  /// Its identity recognises the file under any other name.
  std::unique_ptr<platform::OpenFile> file;
  std::unique_ptr<char[]> buffer;  ///< kHostBlock + kBufferSlack bytes
  std::size_t count = 0;           ///< Input: bytes read into the buffer; Output: bytes waiting
  std::size_t position = 0;        ///< Input: the next byte to deliver
  bool atEnd = false;              ///< Input: no byte will come any more
  bool truncatePending = true;     ///< Output: the file still has its old length
  bool endMark = true;             ///< Input: the end mark ends the data
  bool standardOutput = false;     ///< Output: the process's standard output
  BlockWatcher watcher;            ///< Input: sees each block read, if set
};

/// Reads the next block of the Input channel's file into its used-up buffer;
/// false when the file yields no byte, which ends the data.
bool ReadBlock(Channel& channel, CallSite site);

/// Makes the next byte of the Input channel wait at its read position,
/// reading the next block when the buffer is used up; reading the byte is then
/// stepping past it. False when no byte comes: the first read that finds none,
/// or the end mark, ends the data.
inline bool BufferNextByte(Channel& channel, CallSite site) {
  if (channel.atEnd) return false;
  if (channel.position == channel.count && !ReadBlock(channel, site)) return false;
  if (channel.endMark && static_cast<unsigned char>(channel.buffer[channel.position]) == kEndMark) {
    channel.atEnd = true;
    return false;
  }
  return true;
}

/// The highest channel number.
constexpr int kLastChannel = 255;

/// The channel table: an open channel's number holds it.
extern std::array<std::unique_ptr<Channel>, kLastChannel + 1> Channels;

/// Raises the error of a channel operation refused: 52 when `open` is null
/// (no such channel open), else `wrongModeError`.
[[noreturn, gnu::cold]] void RaiseChannelMisuse(const Channel* open, ErrorNumber wrongModeError,
                                                CallSite site);

/// The open channel `number`, for an operation that needs it in `mode`:
/// error 52 for a closed one or a number out of range, `wrongModeError` for
/// one in the other mode. Inline, as every line read or written looks up its
/// channel.
inline Channel& ChannelFor(int number, ChannelMode mode, ErrorNumber wrongModeError,
                           CallSite site) {
  Channel* open = number >= 1 && number <= kLastChannel
                      ? Channels[static_cast<std::size_t>(number)].get()
                      : nullptr;
  if (open == nullptr || open->mode != mode) [[unlikely]]
    RaiseChannelMisuse(open, wrongModeError, site);
  return *open;
}

/// Reads any line of the Input channel `open` that has a byte waiting, by the
/// line rules (runtime/line_reader.cpp). With LineFeeds::Removed the line's LF
/// bytes are left out of it, though they count for its length (error 5) and
/// its string space (error 14).
void ReadAnyLine(Channel& open, ByteString& line, LineFeeds lineFeeds, CallSite site);

namespace line_bytes {
inline bool ReadShortLine(Channel& open, ByteString& line, CallSite site);
}  // namespace line_bytes

/// `line` := the next line of the Input channel `open`, by the line rules;
/// error 62 when no byte is left. The short line of UTF-16 text is read
/// inline; the line reader reads any other.
[[gnu::always_inline]] inline void ReadLineFrom(Channel& open, ByteString& line,
                                                LineFeeds lineFeeds, CallSite site) {
  if (!BufferNextByte(open, site)) RaiseError(kInputPastEnd, site);
  if (lineFeeds == LineFeeds::Removed && line_bytes::ReadShortLine(open, line, site)) return;
  ReadAnyLine(open, line, lineFeeds, site);
}

/// WriteLine for a line that does not fit in the buffer with its line end.
void StoreLine(Channel& open, std::string_view line, CallSite site);

[[gnu::always_inline]] inline bool AtEnd(int channel, CallSite site) {
  return !BufferNextByte(ChannelFor(channel, ChannelMode::Input, kBadFileMode, site), site);
}

[[gnu::always_inline]] inline void ReadLineInto(int channel, ByteString& line, LineFeeds lineFeeds,
                                                CallSite site) {
  ReadLineFrom(ChannelFor(channel, ChannelMode::Input, kInputPastEnd, site), line, lineFeeds, site);
}

[[gnu::always_inline]] inline void WriteLine(int channel, const ByteString& line, CallSite site) {
  Channel& open = ChannelFor(channel, ChannelMode::Output, kBadFileMode, site);
  const std::string_view bytes = line.View();
  if (open.count + bytes.size() + kCrLf.size() > kHostBlock) {
    StoreLine(open, bytes, site);
    return;
  }
  // The common line fits in the buffer with its line end. A short one is
  // copied as 16 bytes, without a branch on its length to mispredict: its
  // storage has them to read, and the buffer's slack room for them.
  char* end = open.buffer.get() + open.count;
  if (kFastPaths && bytes.size() <= kBufferSlack && line.Capacity() >= kBufferSlack) {
    std::memcpy(end, bytes.data(), kBufferSlack);
  } else {
    MoveBytes(end, bytes.data(), bytes.size());
  }
  std::memcpy(end + bytes.size(), kCrLf.data(), kCrLf.size());
  open.count += bytes.size() + kCrLf.size();
}

}  // namespace kal

// ReadShortLine, which ReadLineFrom uses.
#include "runtime/short_line.h"  // IWYU pragma: export
