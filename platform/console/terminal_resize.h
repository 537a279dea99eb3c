#pragma once
// The terminal's own answer to a resize while the program waits for keys:
// the keyboard's waits end on a resize (SIGWINCH, a console's size event)
// and let the terminal redraw itself from what it drew last, so no caller
// has to draw again.

namespace kal::platform {

/// Redraws the open terminal in full, at its new size, when it was resized
/// since the last draw; otherwise does nothing.
void RedrawTerminalIfResized();

}  // namespace kal::platform
