// Stand-in for renice: "renice PRIORITY [-p] PID..." sets the nice value of
// every thread of each process. Linux keeps a nice value per thread, so the
// system's renice would change only the main thread.
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/linux/ProcFs.h"

namespace procfs = fw::linux_backend::procfs;

namespace {

bool number(const char* s, long& out, bool allowSign) {
    std::string t = s;
    size_t start = (allowSign && !t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (t.size() == start || t.size() > start + 9 || t.find_first_not_of("0123456789", start) != std::string::npos)
        return false;
    out = std::strtol(s, nullptr, 10);
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: renice priority [[-p] pid ...]\n");
    return 1;
}

// True when at least one thread took the value.
bool reniceProcess(pid_t pid, int value) {
    std::set<pid_t> done;
    bool any = false;
    int lastError = ESRCH;
    // Threads started meanwhile inherit the value of the thread that made
    // them; a few passes catch the ones that came from unchanged threads.
    for (int pass = 0; pass < 3; ++pass) {
        bool fresh = false;
        for (pid_t tid : procfs::listTasks(pid)) {
            if (!done.insert(tid).second) continue;
            fresh = true;
            if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), value) == 0)
                any = true;
            else
                lastError = errno;
        }
        if (!fresh) break;
    }
    if (!any) std::fprintf(stderr, "renice: %d: setpriority: %s\n", static_cast<int>(pid), std::strerror(lastError));
    return any;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    long value = 0;
    if (!number(argv[1], value, true)) return usage();
    value = std::max(-20L, std::min(20L, value));
    int status = 0, pids = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0) continue;
        long pid = 0;
        if (!number(argv[i], pid, false) || pid <= 0) return usage();
        ++pids;
        if (!reniceProcess(static_cast<pid_t>(pid), static_cast<int>(value))) status = 1;
    }
    return pids ? status : usage();
}
