#pragma once
// Running one command line through the command interpreter.

#include <string_view>

#include "platform/process/child_process.h"
#include "runtime/byte_string.h"

namespace kal {

/// The screen's side of running a command, filled in by the screen when it
/// starts; until then each step does nothing.
struct CommandScreen {
  /// Before the child starts: the cursor shown at the print position, the
  /// screen up to date and its buffered output written, so that the child's
  /// output comes after it.
  void (*prepare)() = [] {};
  /// What a child on the program's own terminal wrote, as teletype output at
  /// the print position; drawn within the frame limit.
  void (*show)(std::string_view output) = [](std::string_view) {};
  /// Draws what `show` wrote and the frame limit held back.
  void (*draw)() = [] {};
  /// What a child that wrote into the console's own buffer left there: the
  /// cells and the cursor, taken into the screen as they are, since the
  /// console did the teletype work itself.
  void (*take)(const platform::ChildScreen& left) = [](const platform::ChildScreen&) {};
  /// After the child, also one that could not be started: the print position
  /// where the child left the cursor, a line end when that is on row 25, the
  /// cursor hidden again.
  void (*finish)() = [] {};
};

/// The screen's side of running a command.
CommandScreen& TheCommandScreen();

/// Opens the bundled interpreter beside the running program, once: at start,
/// so that what stands in for \COMMAND.COM later is the file found then. A
/// RunCommand before it opens it itself.
void OpenBundledInterpreter();

/// Runs `command` through the interpreter named by COMSPEC (default
/// "\COMMAND.COM", for which the bundled kalmiron-command stands in) and waits
/// for it. Error 5 for a command longer than 124 bytes or an interpreter that
/// cannot be started, 7 for lack of memory. Of its exit status only 61 and 75
/// count, the interpreter's report that it could not write its output: they
/// are raised here. An interpreter ended by a signal ends the program with
/// that signal (SignalStop); any other status is the interpreter's business.
void RunCommand(const ByteString& command, CallSite site = {});

}  // namespace kal
