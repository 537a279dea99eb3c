#pragma once
// The line rules of reading: a line ends at CR, and an LF right after the CR
// goes with it; NUL bytes are left out; other LF bytes stay in the line, and an
// LF with LF or CR bytes right behind it keeps them and one CR with it.

#include "runtime/byte_string.h"
#include "runtime/channel.h"

namespace kal {

/// `line` := the next line of the Input channel `open`, by the line rules;
/// error 62 when no byte is left. With LineFeeds::Removed the line's LF bytes
/// are left out of it, though they count for its length (error 5) and its
/// string space (error 14).
void ReadLineFrom(Channel& open, ByteString& line, LineFeeds lineFeeds, CallSite site);

}  // namespace kal
