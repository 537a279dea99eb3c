#pragma once
// An open channel: its host file and the buffer between the file and the
// lines, shared by the channel table (runtime/text_channel.cpp) and the line
// reader (runtime/line_reader.cpp).

#include <cstddef>
#include <memory>
#include <string>

#include "platform/drive/file_system.h"
#include "runtime/call_site.h"
#include "runtime/control_codes.h"
#include "runtime/text_channel.h"

namespace kal {

// The host file under a channel is read and written in blocks of this size.
// The channel keeps the rules of its 512-byte buffer: a line costs no host
// call, an output file keeps its old length until the first block is written,
// and every byte is on the host once the channel is closed. Only the moment a
// host failure shows moves with the larger block, as with the disk buffers of
// the old platform.
constexpr std::size_t kHostBlock = 64 * 1024;

/// An open channel.
struct Channel {
  int number = 0;
  ChannelMode mode = ChannelMode::Input;
  std::string fullName;  ///< by which a second opening of the file is recognised
  /// Its identity recognises the file under any other name.
  std::unique_ptr<platform::OpenFile> file;
  std::unique_ptr<char[]> buffer;  ///< kHostBlock bytes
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

}  // namespace kal
