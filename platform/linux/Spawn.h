#pragma once
// Starting programs on Linux, shared by the shell, the launcher and the host
// tools.
#include <string>
#include <vector>

namespace fw::linux_backend {

// In a child between fork and exec (async-signal-safe calls only): every
// signal back to its default action and none blocked, as a fresh program
// expects them.
void resetSignalsForExec();

// Starts the program argv[0] (a path; a relative one counts from the
// working folder) with the other arguments, detached: in a session of its own,
// reparented away from this program (nothing to reap), in "/", its standard
// streams on /dev/null, no other descriptor of ours. Returns 0 once the exec
// has succeeded (a close-on-exec pipe tells), else the errno of the failure.
int launchDetached(const std::vector<std::string>& argv);

} // namespace fw::linux_backend
