#pragma once
// The keys behind what a terminal's input queue still holds for a reader:
// keys typed ahead of the program, or left unread by a command. A terminal in
// its normal mode works on typed bytes as they arrive (CR becomes LF, the line
// can be edited, Ctrl-D becomes an end mark), so what waits there is not
// always what was typed. For the program, Enter must stay CR (13) and Ctrl-J
// LF (10), as in a PC's keyboard buffer.

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

namespace kal::platform {

/// The keys behind `unread`, the bytes that a terminal's input queue held for
/// a reader, which its line discipline made of typed bytes under `modes` (or,
/// for bytes that came after it was set so, left as they were). `typed` holds
/// the last bytes typed into the terminal, oldest first, as far as they are
/// known. When `unread` is, byte for byte, what the last bytes of `typed`
/// became, those typed bytes are the keys; otherwise (the line was edited,
/// nothing typed is known, ...) `unread` as it stands, with its line ends
/// back as the CR that the Enter key sent when the terminal turned CR into LF.
std::string KeysLeftUnread(std::string_view typed, std::string_view unread, const termios& modes);

/// Sets terminal `fd` to raw input (bytes as they come: no lines, no echo, no
/// signal or flow-control keys, no CR or LF turned into the other; reads
/// return at once; the output modes stay) and takes what its input queue held
/// then, the line not yet ended too: keys typed under the modes from before,
/// which are left in `before`, worked back with `typed` as KeysLeftUnread
/// does. Nothing, and `fd` as it was, when `fd` is not a terminal or refuses.
std::optional<std::string> TakeKeysIntoRawInput(int fd, std::string_view typed, termios* before);

}  // namespace kal::platform
