#pragma once
// Standard output when it is not the console: the characters that the screen's
// writes put on the screen, as bytes, sent in large blocks. The stream keeps a
// column of its own, which only the characters written to it advance, so that
// none of its lines is longer than the screen is wide, wherever the print
// position of the screen stands.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host/host.h"
#include "screen/number_item.h"

namespace kal {

/// Starts the stream at column 1; `used` is false on the console, where
/// nothing goes to standard output. Bytes still waiting are written first.
void StartStandardOutput(bool used);

/// An item of `length` bytes begins: when it does not fit into the columns
/// left and the column is not 1, a line end comes first.
void BeginOutputItem(std::size_t length);

/// Characters that take one column each; one that would stand past the last
/// column starts a new line first.
void OutputCharacters(std::string_view characters);

/// A whole item of such characters: BeginOutputItem, then OutputCharacters,
/// in one step for the common item that fits.
void OutputItem(std::string_view characters);

/// A closed item: OutputItem, then OutputLineEnd, in one step for the common
/// item that fits.
void OutputItemLine(std::string_view characters);

/// Makes the number item of `value` that OutputNumber and OutputNumberLine
/// write next, and gives its length (3 to 12).
int CountOutputNumber(int32_t value);

/// The number item made last, as OutputItem and OutputItemLine write it; the
/// counter stores it straight into the stream's buffer.
void OutputNumber();
void OutputNumberLine();

/// The line count's next item: makes and writes the number item of `value`
/// closed, as CountOutputNumber and OutputNumberLine do, when it follows such
/// an item written last: `value` one above its value, with as many digits
/// (`length`), and room in the buffer. Such items wait to be stored, with no
/// step per item but the count, until anything else uses the stream or the
/// buffer would be full, and then are stored as they would have been: the line
/// count writes one for every line converted. False, with nothing done, for
/// any other item.
bool OutputNextNumberLine(int32_t value, int length);

/// A line end: CR LF, and the column is 1 again.
void OutputLineEnd();

/// The bell's byte 7, which takes no column.
void OutputBell();

/// Writes the waiting bytes. A refusal marks standard output as failed and
/// drops them, as does a write that a stop signal cut short.
void FlushOutput();

/// True while bytes wait to be written.
bool OutputWaiting();

/// The failure with which standard output refused a write (IsClosedPipe: it
/// has gone away), or kOk while it takes them.
const platform::HostFailure& OutputFailure();
/// OutputFailure() is a failure.
bool OutputFailed();

/// True once a stop signal has cut a write short.
bool OutputInterrupted();

/// OutputFailed() || OutputInterrupted(), as one flag: every write
/// operation of the screen looks at it.
inline bool OutputTroubled = false;

}  // namespace kal
