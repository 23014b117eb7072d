#pragma once
// The processes this program stopped, kept where a signal handler can reach
// them, so that every way out of the program sends them SIGCONT: the close
// sequence, exit() (Qt's and Xlib's on a lost X connection), SIGTERM, SIGHUP
// and SIGINT, std::terminate. Each is kept with its start time from
// /proc/<pid>/stat: a pid that names another process by then is left alone.
#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fw::linux_backend {

// Main thread only. Gone: the process has ended; NoRoom: every place holds a
// process that still is the one kept (those that ended are let go first).
enum class GuardOutcome { Guarded, Gone, NoRoom };
GuardOutcome tryGuardStopped(pid_t pid);
// True when guarded.
bool guardStopped(pid_t pid);
void unguardStopped(pid_t pid);
std::vector<pid_t> guardedStopped();

// SIGCONT to every kept process that is still the one kept, then forgets
// them all. Async-signal-safe: only system calls, no allocation.
void resumeGuardedStopped();

// Installs the ways out above (once; later calls do nothing), from the main
// thread, the one that stops processes. The signal handlers resume, then end
// the process by the same signal as before; a signal delivered to another
// thread is sent on to the main thread and handled there, so that no stop
// can follow the resume.
void installStopGuard();

// Starts a guardian process that resumes what this one keeps when this one
// ends in a way no handler sees (SIGKILL). Call it right after the guard is
// installed, before any thread exists (it forks). It is named
// "velloran-guard", holds nothing of this process but its end of a socket,
// and ends when this process does. False when it could not be started.
bool startStopGuardian();

// Tests only: keeps no more than slotsUsed processes (at most the fixed
// table's size), so that a test can fill the table.
void setStopGuardCapacityForTesting(size_t slotsUsed);

// The planned end an engine's owner asks for: the owner has already taken
// over what the engine kept, so it ends at once and resumes nothing. Sent by
// anyone else it is one more way out: it resumes, as SIGTERM does.
inline constexpr int kHandOverSignal = SIGUSR1;
// The environment variable by which the application tells the engine it
// starts which process it obeys the hand-over of (its pid in decimal).
inline constexpr const char* kHandOverOwnerVariable = "VELLORAN_ENGINE_OWNER";
// The process whose hand-over is obeyed; 0: nobody's.
void setHandOverOwner(pid_t owner);
// Reads that variable into setHandOverOwner and drops it, so that nothing
// this process starts inherits it; nothing when it is absent or not a pid.
void takeHandOverOwnerFromEnvironment();

// The start time (clock ticks after boot) from /proc/<pid>/stat; 0 when the
// process is gone. Async-signal-safe.
uint64_t processStartTime(pid_t pid);

} // namespace fw::linux_backend
