/*
 * Passes the bookkeeping of stopped processes on to the desktop backend, which holds the list, and
 * turns stop and resume requests into command text and back. Without a desktop backend nothing is
 * remembered, and RememberStopped answers Gone.
 */
#include "platform/StoppedProcesses.h"

#include <signal.h>

#include <limits>

#include "platform/Services.h"

namespace fw {

namespace {
DesktopBackend* desktop() { return services().desktop.get(); }
} // namespace

StopMemory RememberStopped(int32_t pid) {
    auto* d = desktop();
    return d && pid > 0 ? d->rememberStopped(pid) : StopMemory::Gone;
}

std::vector<int32_t> RememberedStopped() {
    auto* d = desktop();
    return d ? d->rememberedStopped() : std::vector<int32_t>{};
}

void ResumeRememberedStopped() {
    if (auto* d = desktop()) d->resumeRemembered();
}

std::string SignalRequest::commandLine() const {
    // Any signal other than SIGSTOP is written as -CONT.
    return std::string(builtin ? "kill" : "/bin/kill") + (signal == SIGSTOP ? " -STOP " : " -CONT ") +
           std::to_string(pid);
}

SignalRequest ParseSignalCommand(const std::string& line) {
    struct Form {
        const char* prefix;
        int signal;
        bool builtin;
    };
    static const Form forms[] = {{"/bin/kill -STOP ", SIGSTOP, false},
                                 {"/bin/kill -CONT ", SIGCONT, false},
                                 {"kill -STOP ", SIGSTOP, true},
                                 {"kill -CONT ", SIGCONT, true}};
    for (const Form& f : forms) {
        const std::string prefix = f.prefix;
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = line.substr(prefix.size());
        // Refusing a leading zero also rules out pid 0. Ten digits are enough for 2147483647 and
        // cannot overflow stoll.
        if (digits.empty() || digits.size() > 10 || digits[0] == '0' ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return {};
        const long long pid = std::stoll(digits);
        // 4294967297 passes the length check but would become pid 1 when cut to 32 bits.
        if (pid > std::numeric_limits<pid_t>::max() || pid > std::numeric_limits<int32_t>::max()) return {};
        return {f.signal, int32_t(pid), f.builtin};
    }
    return {};
}

} // namespace fw
