#pragma once
// The processes this program stopped: the shell object remembers every
// process a "kill -STOP <pid>" it ran has stopped, and forgets it at its
// "kill -CONT <pid>". Every way out of the program resumes them (the
// desktop backend's guard, see DesktopBackend::rememberStopped).
#include <cstdint>
#include <string>
#include <vector>

namespace fw {

// Remembers a process as one to resume when the program ends, stopped by
// another program or about to be (false when it is gone).
bool RememberStopped(int32_t pid);
std::vector<int32_t> RememberedStopped();
// SIGCONT to every remembered process that is still that process; the
// remembered ones are forgotten.
void ResumeRememberedStopped();

// What the shell object does with a command line it ran to its end: the
// stop or continue signal and the pid of "/bin/kill -STOP <pid>",
// "kill -CONT <pid>" and the like; 0 for any other line.
struct SignalCommand {
    int signal = 0; // SIGSTOP, SIGCONT or 0
    int32_t pid = 0;
};
SignalCommand ParseSignalCommand(const std::string& commandLine);
void BeforeSignalCommand(const std::string& commandLine);
void AfterSignalCommand(const std::string& commandLine, int exitCode);

} // namespace fw
