#pragma once
// The screen and the keyboard as the program's console, joined to the stop
// sequence.

namespace kal {

/// Takes over the keyboard and the screen where they are the console, and
/// gives the stop sequence its console side: the report on the screen (and
/// once more on the restored terminal), the continue prompt's key wait, and
/// the terminal put back.
void StartConsole();

}  // namespace kal
