#pragma once
// What the Windows console room tells the host leaf of its console: a write
// into it that is not the screen, for the wait before an own console closes.

namespace kal::platform {

/// Notes that the program wrote into its console outside the screen (the
/// fatal report once more on the restored buffer). The standard streams'
/// writes into a console are noted by themselves. When the console is the
/// program's own (started by a double-click or by dropping files on it, so
/// it closes with the program) and such a write came after the screen was
/// last shown, the program waits for a key before it ends.
void NoteConsoleWrittenOutsideScreen();

}  // namespace kal::platform
