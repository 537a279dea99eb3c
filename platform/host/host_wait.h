#pragma once
// The program's waits for input (keys, a child's output or its end) go
// through one wait point per host. Before it sleeps, that wait draws a
// terminal that was resized, so a resize during any wait shows at once.

namespace kal::platform {

/// Sets the redraw that every wait makes before it sleeps: the open
/// terminal's, drawn in full when it was resized since its last draw. The
/// console sets it when it opens its terminal; nullptr: no redraw.
void SetWaitRedraw(void (*redraw)());

}  // namespace kal::platform
