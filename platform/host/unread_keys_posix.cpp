#include "platform/host/unread_keys_posix.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host/host_posix.h"

namespace kal::platform {
namespace {

// The most bytes taken from a queue: more than a terminal and its way in hold.
constexpr std::size_t kLongestQueue = 16 * 1024;

// True when the terminal may have made `got` of the typed byte `typed` under
// `modes`.
bool BecameOnInput(uint8_t typed, uint8_t got, const termios& modes) {
  if (typed == got) return true;
  uint8_t byte = typed;
  if ((modes.c_iflag & ISTRIP) != 0) byte &= 0x7F;
  if (byte == '\r' && (modes.c_iflag & ICRNL) != 0) {
    byte = '\n';
  } else if (byte == '\n' && (modes.c_iflag & INLCR) != 0) {
    byte = '\r';
  } else if ((modes.c_lflag & ICANON) != 0 && byte == modes.c_cc[VEOF]) {
    byte = '\0';  // a line ended by the end-of-file key holds a NUL mark in its place
  }
  return byte == got;
}

}  // namespace

std::string KeysLeftUnread(std::string_view typed, std::string_view unread, const termios& modes) {
  if (unread.size() <= typed.size()) {
    const std::string_view last = typed.substr(typed.size() - unread.size());
    bool same = true;
    for (std::size_t i = 0; i < unread.size() && same; ++i) {
      same = BecameOnInput(static_cast<uint8_t>(last[i]), static_cast<uint8_t>(unread[i]), modes);
    }
    if (same) return std::string(last);
  }
  std::string keys(unread);
  if ((modes.c_iflag & ICRNL) != 0) {
    for (char& byte : keys) {
      if (byte == '\n') byte = '\r';
    }
  }
  return keys;
}

std::optional<std::string> TakeKeysIntoRawInput(int fd, std::string_view typed, termios* before) {
  if (tcgetattr(fd, before) != 0) return std::nullopt;
  termios raw = *before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VMIN] = 0;  // a read returns what there is, at once
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return std::nullopt;
  // Leaving line mode makes the whole queue readable, the line not yet ended
  // too; bytes still on their way in arrive untouched now.
  std::string waiting;
  char buffer[4096];
  while (waiting.size() < kLongestQueue) {
    const ssize_t n = RetryInterrupted([&] { return read(fd, buffer, sizeof buffer); });
    if (n <= 0) break;
    waiting.append(buffer, static_cast<std::size_t>(n));
  }
  return KeysLeftUnread(typed, waiting, *before);
}

}  // namespace kal::platform
