#include "platform/linux/ProcFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace fw::linux_backend::procfs {

namespace {

bool readSmallFile(const char* path, std::string& out) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    out.clear();
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// The first bytes of a file in one read: for /proc files of which only the
// start matters, one system call fewer per query.
bool readPrefix(const char* path, std::string& out, size_t max) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.resize(max);
    ssize_t n = ::read(fd, out.data(), max);
    ::close(fd);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return n > 0;
}

// The owner of the process whose /proc folder is dir: the folder's owner,
// except that a process that made itself not dumpable (one holding secrets)
// has its folder given to root, so then its effective uid is read instead.
std::optional<uid_t> ownerOfFolder(const char* dir) {
    struct stat st {};
    if (::stat(dir, &st) != 0) return std::nullopt;
    if (st.st_uid != 0) return st.st_uid;
    std::string status;
    if (!readPrefix((std::string(dir) + "/status").c_str(), status, 1024)) return st.st_uid;
    const size_t at = status.find("\nUid:");
    if (at == std::string::npos) return st.st_uid;
    unsigned long real = 0, effective = 0;
    if (std::sscanf(status.c_str() + at + 5, " %lu %lu", &real, &effective) != 2) return st.st_uid;
    return uid_t(effective);
}

std::optional<ProcStat> parseStat(const char* dir, pid_t pid) {
    std::string path = std::string(dir) + "/stat";
    std::string text;
    if (!readSmallFile(path.c_str(), text)) return std::nullopt;
    // "pid (comm) state ...": comm may hold blanks and parentheses, so it ends
    // at the last closing parenthesis.
    size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    ProcStat s;
    s.pid = pid;
    s.comm = text.substr(open + 1, close - open - 1);
    // Fields from 3 (state) on, numbered as proc(5) numbers them.
    std::vector<std::string> f;
    std::string rest = text.substr(close + 1);
    size_t pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && rest[pos] == ' ') ++pos;
        size_t q = rest.find(' ', pos);
        if (q == std::string::npos) q = rest.size();
        if (q > pos) f.push_back(rest.substr(pos, q - pos));
        pos = q;
    }
    auto field = [&](int n) -> const std::string& { // n: proc(5) field number
        static const std::string empty;
        size_t i = static_cast<size_t>(n - 3);
        return i < f.size() ? f[i] : empty;
    };
    if (f.size() < 20) return std::nullopt;
    s.state = field(3).empty() ? '?' : field(3)[0];
    s.utime = std::strtoull(field(14).c_str(), nullptr, 10);
    s.stime = std::strtoull(field(15).c_str(), nullptr, 10);
    s.cutime = std::strtoull(field(16).c_str(), nullptr, 10);
    s.cstime = std::strtoull(field(17).c_str(), nullptr, 10);
    s.nice = std::strtol(field(19).c_str(), nullptr, 10);
    s.threads = std::strtol(field(20).c_str(), nullptr, 10);
    s.starttime = std::strtoull(field(22).c_str(), nullptr, 10);
    if (auto owner = ownerOfFolder(dir)) s.uid = *owner;
    return s;
}

std::vector<pid_t> numericEntries(const char* dir) {
    std::vector<pid_t> out;
    DIR* d = ::opendir(dir);
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        char* end = nullptr;
        long v = std::strtol(e->d_name, &end, 10);
        if (end != e->d_name && *end == '\0' && v > 0) out.push_back(static_cast<pid_t>(v));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

std::optional<CpuTicks> readCpuTicks() {
    std::string text;
    // The first line holds the totals; the rest may be long on a large machine.
    if (!readPrefix("/proc/stat", text, 4096)) return std::nullopt;
    return parseCpuTicks(text);
}

std::optional<CpuTicks> parseCpuTicks(const std::string& text) {
    if (text.compare(0, 4, "cpu ") != 0) return std::nullopt;
    unsigned long long v[8] = {};
    int n = std::sscanf(text.c_str() + 4, "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                        &v[4], &v[5], &v[6], &v[7]);
    if (n < 4) return std::nullopt;
    CpuTicks t;
    t.user = v[0];
    t.nice = v[1];
    t.system = v[2] + v[5] + v[6] + v[7]; // irq, softirq and steal count as system time
    t.idle = v[3] + v[4];                 // iowait is idle time
    return t;
}

std::optional<ProcStat> readStat(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid);
    return parseStat(dir.c_str(), pid);
}

std::optional<ProcStat> readTaskStat(pid_t pid, pid_t tid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
    return parseStat(dir.c_str(), tid);
}

std::vector<pid_t> listPids() { return numericEntries("/proc"); }

std::vector<pid_t> listTasks(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    return numericEntries(dir.c_str());
}

bool isAlive(pid_t pid) {
    if (pid <= 0) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::string text;
    if (!readPrefix(path, text, 1024)) return false;
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' || text[close + 2] == 'X')
        return false;
    // /proc answers for a thread's id too, though it lists only processes: a
    // thread's exit signal (field 38) is -1, a process's never is.
    size_t pos = close + 2;
    for (int field = 3; field < 38; ++field) {
        pos = text.find(' ', pos);
        if (pos == std::string::npos) return true;
        ++pos;
    }
    return text.compare(pos, 3, "-1 ") != 0;
}

std::optional<uid_t> ownerOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d", static_cast<int>(pid));
    return ownerOfFolder(path);
}

std::vector<pid_t> processesNamed(const std::string& name, uid_t uid) {
    std::vector<pid_t> out;
    if (name.empty()) return out;
    for (pid_t pid : listPids()) {
        auto s = readStat(pid);
        if (!s || s->uid != uid || s->state == 'Z' || s->state == 'X') continue;
        // The short name holds at most 15 bytes: a longer name is checked on
        // the executable alone, and a short name of 15 bytes that is the
        // start of the executable's longer name is that name cut short.
        const std::string exe = exeName(pid);
        const bool cut = s->comm.size() == 15 && exe.size() > 15 && exe.compare(0, 15, s->comm) == 0;
        if (exe == name || (name.size() <= 15 && s->comm == name && !cut)) out.push_back(pid);
    }
    return out;
}

std::optional<std::string> environValue(pid_t pid, const std::string& name) {
    if (pid <= 0) return std::nullopt;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/environ", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Above the kernel's own limit for a program's arguments and environment.
    constexpr size_t kMaxEnviron = 8u << 20;
    std::string env;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || env.size() + size_t(n) > kMaxEnviron) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        env.append(buf, size_t(n));
    }
    ::close(fd);
    const std::string prefix = name + "=";
    for (size_t at = 0; at < env.size();) {
        size_t end = env.find('\0', at);
        if (end == std::string::npos) end = env.size();
        if (env.compare(at, prefix.size(), prefix) == 0 && end - at >= prefix.size())
            return env.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
    }
    return std::string();
}

std::string exePath(pid_t pid) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
    char buf[4096];
    ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    // An executable replaced on disk (by a rebuild, an update) reads "path (deleted)".
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string exeName(pid_t pid) {
    std::string path = exePath(pid);
    if (!path.empty()) return path.substr(path.rfind('/') + 1);
    char file[64];
    std::snprintf(file, sizeof file, "/proc/%d/comm", static_cast<int>(pid));
    std::string comm;
    if (!readSmallFile(file, comm)) return {};
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

} // namespace fw::linux_backend::procfs
