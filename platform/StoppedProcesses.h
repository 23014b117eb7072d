#pragma once
// The processes this program stopped: the shell object remembers every
// process before it sends it a stop, and forgets it at its resume. Every way
// out of the program resumes them (the desktop backend's guard, see
// DesktopBackend::rememberStopped).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DesktopBackend.h"
#include "platform/ShellBackend.h"

namespace fw {

// Remembers a process as one to resume when the program ends, stopped by
// another program or about to be.
StopMemory RememberStopped(int32_t pid);
std::vector<int32_t> RememberedStopped();
// SIGCONT to every remembered process that is still that process; the
// remembered ones are forgotten.
void ResumeRememberedStopped();

// A stop or continue typed as a command line: exactly "/bin/kill -STOP <pid>",
// "/bin/kill -CONT <pid>" or the shell builtin's "kill -STOP <pid>" and
// "kill -CONT <pid>", the pid a positive decimal without leading zeros that
// fits a pid_t. Anything else is no request (signal 0): it stays a command
// line for the system's shell.
SignalRequest ParseSignalCommand(const std::string& commandLine);

} // namespace fw
