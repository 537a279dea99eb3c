#pragma once
// The terminal's own answer to a resize while the Windows keyboard waits for
// keys: its waits end on a console's size event and let the terminal redraw
// itself from what it drew last, so no caller has to draw again. (The POSIX
// waits reach the same redraw through the one wait point, SetWaitRedraw.)

namespace kal::platform {

/// Redraws the open terminal in full, at its new size, when it was resized
/// since the last draw; otherwise does nothing.
void RedrawTerminalIfResized();

}  // namespace kal::platform
