#pragma once
// The run-time services made ready before the program's first step.

#include <string>

namespace kal {

/// Starts drive C: and locks it, its TMP directory and, when there is one,
/// TMP's ANSI directory for this process, makes
/// the stop signals recorded, sets the console flags and joins the channels to
/// the stop sequence. The old platform's version and memory checks have no
/// meaning here. Returns false with a message in `problem` when there is no
/// usable drive C: or another running program holds it, its TMP or its ANSI.
bool StartRunTime(std::string* problem);

/// Before a pass: holds the lock on the TMP directory of drive C: as it is
/// now (another one than the last pass's when it was replaced, or is reached
/// through a link) and, once it exists, on its ANSI directory. When another
/// running program holds either, the program ends through the stop sequence
/// with one line on standard error and exit status 1.
void LockWorkDirectory();

/// As LockWorkDirectory for the ANSI directory alone: taken once the pass has
/// made it, before the first output is opened in it.
void LockOutputDirectory();

/// Starts what the filter (--convert) needs, which uses no drive and no
/// console: the stop signals recorded, and a closed output pipe and a
/// file-size limit seen as failing writes.
void StartFilterRunTime();

}  // namespace kal
