#pragma once
// The control codes the program gives a meaning: on the screen, in the lines
// of its channels, and in the lines it writes to the host.

#include <string_view>

namespace kal {

constexpr unsigned char kBel = 0x07;        ///< sounds the bell
constexpr unsigned char kBackspace = 0x08;  ///< a step back on a line typed
constexpr unsigned char kTab = 0x09;        ///< on to the next tab stop
constexpr unsigned char kLf = 0x0A;         ///< line feed
constexpr unsigned char kHome = 0x0B;       ///< to the top left of the window
constexpr unsigned char kFormFeed = 0x0C;   ///< clears the window
constexpr unsigned char kCr = 0x0D;         ///< carriage return, the end of a line
constexpr unsigned char kEndMark = 0x1A;    ///< Ctrl-Z, the end of a text file's data
constexpr unsigned char kCursorRight = 0x1C;
constexpr unsigned char kCursorLeft = 0x1D;
constexpr unsigned char kCursorUp = 0x1E;
constexpr unsigned char kCursorDown = 0x1F;

/// The line end the program writes: CR LF.
constexpr std::string_view kCrLf = "\r\n";
/// An LF alone, as text to look for.
constexpr std::string_view kLfText = "\n";

}  // namespace kal
