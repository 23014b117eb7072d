#pragma once
// What /proc tells about processes and the machine, for the desktop backend
// and the host tools.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopBackend.h"

namespace fw::linux_backend::procfs {

struct ProcStat {
    pid_t pid = 0;
    char state = '?';     // R, S, D, T (stopped), Z (zombie), ...
    std::string comm;     // the kernel's short name (at most 15 bytes)
    uint64_t utime = 0;   // clock ticks
    uint64_t stime = 0;
    uint64_t cutime = 0;  // of the children it has waited for
    uint64_t cstime = 0;
    long nice = 0;
    long threads = 0;
    uint64_t starttime = 0;
    uid_t uid = 0;        // owner of /proc/PID (the real user)
};

// The machine's CPU ticks from the first line of /proc/stat: user, system
// (with interrupt time), idle (with I/O wait) and nice.
std::optional<CpuTicks> readCpuTicks();
// The same from the text of /proc/stat.
std::optional<CpuTicks> parseCpuTicks(const std::string& statText);

// One process (or, with a task path, one thread); nothing when it is gone.
std::optional<ProcStat> readStat(pid_t pid);
std::optional<ProcStat> readTaskStat(pid_t pid, pid_t tid);

// Every process id, ascending; every thread id of one process.
std::vector<pid_t> listPids();
std::vector<pid_t> listTasks(pid_t pid);

// A process (not a thread of one) that runs or is stopped, and is no zombie.
bool isAlive(pid_t pid);
// Owner of the process; nothing when it is gone.
std::optional<uid_t> ownerOf(pid_t pid);

// The running processes (no zombies) of the real user uid whose executable's
// file name, or else whose kernel short name, is exactly name.
std::vector<pid_t> processesNamed(const std::string& name, uid_t uid);

// The value of name in the environment the process started with ("" when
// it has no such variable, as a process that is ending shows none); nothing
// when the environment cannot be read (another account's process, one that
// is gone).
std::optional<std::string> environValue(pid_t pid, const std::string& name);

// The executable's path (empty when unreadable) and its file name, falling
// back to the kernel's short name.
std::string exePath(pid_t pid);
std::string exeName(pid_t pid);

} // namespace fw::linux_backend::procfs
