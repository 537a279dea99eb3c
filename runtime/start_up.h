#pragma once
// The run-time services made ready before the program's first step.

#include <string>

namespace kal {

/// Starts drive C: and locks it and its TMP directory for this process, makes
/// the stop signals recorded, sets the console flags and joins the channels to
/// the stop sequence. The old platform's version and memory checks have no
/// meaning here. Returns false with a message in `problem` when there is no
/// usable drive C: or another running program holds it or its TMP.
bool StartRunTime(std::string* problem);

/// Before a pass: holds the lock on the TMP directory of drive C: as it is
/// now (another one than the last pass's when it was replaced, or is reached
/// through a link). When another running program holds it, the program ends
/// through the stop sequence with one line on standard error and exit status 1.
void LockWorkDirectory();

/// Starts what the filter (--convert) needs, which uses no drive and no
/// console: the stop signals recorded, and a closed output pipe and a
/// file-size limit seen as failing writes.
void StartFilterRunTime();

}  // namespace kal
