#include "platform/StoppedProcesses.h"

#include <signal.h>

#include "platform/DesktopBackend.h"
#include "platform/Services.h"

namespace fw {

namespace {
DesktopBackend* desktop() { return services().desktop.get(); }
} // namespace

bool RememberStopped(int32_t pid) {
    auto* d = desktop();
    return d && pid > 0 && d->rememberStopped(pid);
}

std::vector<int32_t> RememberedStopped() {
    auto* d = desktop();
    return d ? d->rememberedStopped() : std::vector<int32_t>{};
}

void ResumeRememberedStopped() {
    if (auto* d = desktop()) d->resumeRemembered();
}

SignalCommand ParseSignalCommand(const std::string& line) {
    std::string rest;
    for (const char* kill : {"/bin/kill ", "kill "})
        if (line.rfind(kill, 0) == 0) rest = line.substr(std::string(kill).size());
    int signal = 0;
    if (rest.rfind("-STOP ", 0) == 0) signal = SIGSTOP;
    else if (rest.rfind("-CONT ", 0) == 0) signal = SIGCONT;
    if (!signal) return {};
    const std::string digits = rest.substr(6);
    if (digits.empty() || digits.size() > 9 || digits[0] == '0') return {};
    int32_t pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return {};
        pid = pid * 10 + (c - '0');
    }
    return {signal, pid};
}

void BeforeSignalCommand(const std::string& commandLine) {
    const SignalCommand c = ParseSignalCommand(commandLine);
    // Remembered before the signal goes: an end in between still resumes it.
    if (c.signal == SIGSTOP) RememberStopped(c.pid);
}

void AfterSignalCommand(const std::string& commandLine, int exitCode) {
    const SignalCommand c = ParseSignalCommand(commandLine);
    auto* d = desktop();
    if (!c.signal || !d) return;
    // A resume is forgotten whatever its outcome: a process that has gone
    // needs none, and one of another user was never ours to stop.
    if (c.signal == SIGCONT || exitCode != 0) d->forgetStopped(c.pid);
}

} // namespace fw
