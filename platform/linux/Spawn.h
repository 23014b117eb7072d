#pragma once
// Starting programs on Linux, shared by the shell, the launcher and the host
// tools.
#include <sys/types.h>

#include <string>
#include <vector>

namespace fw::linux_backend {

// In a child between fork and exec (async-signal-safe calls only): every
// signal back to its default action and none blocked, as a fresh program
// expects them.
void resetSignalsForExec();

// The soft open-file limit this program started with: kept before the
// program raises its own (keepStartOpenFileLimit), given back in a child
// between fork and exec (async-signal-safe), so that what it starts gets what
// it was given (a program that uses select() breaks above 1024 descriptors).
void keepStartOpenFileLimit();
void restoreStartOpenFileLimit();

// The shells run their commands with LC_ALL=C and keep the user's own LC_ALL
// (empty when none was set) in this variable, so that a program a command
// starts for the user (the open stand-in's) gets the user's locale back.
inline constexpr const char* kUserLocaleVariable = "VELLORAN_USER_LC_ALL";
// Puts the user's LC_ALL back in this process's environment and drops the
// keeping variable; nothing when the variable is not there.
void restoreUserLocale();

// Starts the program argv[0] (a path; a relative one counts from the
// working folder) with the other arguments, detached: in a session of its own,
// reparented away from this program (nothing to reap), in "/", its standard
// streams on /dev/null, no other descriptor of ours. Returns 0 once the exec
// has succeeded (a close-on-exec pipe tells), else the errno of the failure.
int launchDetached(const std::vector<std::string>& argv);
// The same, telling the program's pid and a pidfd bound to it (close-on-exec;
// -1 where the kernel has none, or when it had ended already). The caller
// closes the pidfd.
int launchDetached(const std::vector<std::string>& argv, pid_t* pid, int* pidfd);

// launchDetached, then watches the program for up to watchMillis: *status is
// its exit status when it ended in that time (128 + the signal when a signal
// ended it), else -1, the program running on. Returns the errno of a failed
// start (status untouched).
int launchDetachedWatched(const std::vector<std::string>& argv, int watchMillis, int* status);

// Hands the URL to xdg-open, as one argument of its own (nothing in it
// reaches a shell). xdg-open may run as long as the browser it starts: a
// failure is what it reports within kShowURLWatchMillis; still running then
// counts as success. False when it could not start or reported a failure.
inline constexpr int kShowURLWatchMillis = 750;
bool showURLWithXdgOpen(const std::string& url);

} // namespace fw::linux_backend
