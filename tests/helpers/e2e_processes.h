#pragma once
// What the end-to-end tests read of the processes: a process's state and
// nice value from /proc, and the engines started from this build's bundle.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/ProcFs.h"

namespace testhelp {

inline char stateOf(pid_t pid) {
    auto s = fw::linux_backend::procfs::readStat(pid);
    return s ? s->state : '?';
}

inline long niceOf(pid_t pid) {
    auto s = fw::linux_backend::procfs::readStat(pid);
    return s ? s->nice : -99;
}

// The engines started from this build's bundle, whoever runs them (the tests
// start none themselves).
inline std::vector<pid_t> engines() {
    namespace procfs = fw::linux_backend::procfs;
    std::vector<pid_t> ours;
    for (pid_t pid : procfs::listPids())
        if (procfs::exeName(pid) == "VelloranEngine" && procfs::isAlive(pid) &&
            procfs::exePath(pid).rfind(VELLORAN_BINARY_DIR "/", 0) == 0)
            ours.push_back(pid);
    return ours;
}

// The state and nice value of each named process and of every engine, for
// a failing wait to say what it saw.
inline std::string statesOf(const std::vector<std::pair<std::string, pid_t>>& named) {
    std::string out;
    auto add = [&](const std::string& name, pid_t pid) {
        out += (out.empty() ? "" : ", ") + name + " " + std::to_string(pid) + " " + stateOf(pid) + " nice " +
               std::to_string(niceOf(pid));
    };
    for (const auto& [name, pid] : named) add(name, pid);
    const auto running = engines();
    if (running.empty()) out += ", no engine";
    for (pid_t pid : running) add("engine", pid);
    return out;
}

} // namespace testhelp
