/*
 * Answers the program's questions about its surroundings from the environment, /proc, syslog and
 * libc, and starts and tracks other programs. The constructor fixes the log name and turns the
 * user's time formats into two strftime patterns, which the later time and date calls only apply.
 * launch() keeps a pidfd for each started pid in launched_. launchedRunning() drops the entry once
 * that program has ended, and signalLaunched() asks it first, so a pid that is not in the map is
 * never signalled.
 */
#include "platform/linux/LinuxSystem.h"

#include <langinfo.h>
#include <poll.h>
#include <pwd.h>
#include <syslog.h>
#include <time.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/CalendarTime.h"
#include "platform/Exceptions.h"
#include "platform/linux/InstanceSocket.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/Spawn.h"
#include "platform/linux/StopGuard.h"

namespace fw::linux_backend {

// An empty value gives the fallback just as an unset one does, since its first character is not a
// slash.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // XDG asks to ignore relative paths.
    return (v && v[0] == '/') ? std::string(v) : fallback;
}

std::string homeFolder() {
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    throw IOException("no home folder");
}

// Throws IOException when the executable's path cannot be read; that happens before the log or a
// locale is opened, so nothing is left to release.
LinuxSystem::LinuxSystem() : ident_(executableDisplayName()) {
    ::openlog(ident_.c_str(), LOG_PID, LOG_USER);
    // The locale the environment names; C where it is not installed.
    time_ = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!time_) time_ = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    shortTimePattern_ = hoursAndMinutesPattern(::nl_langinfo_l(T_FMT, time_), ::nl_langinfo_l(T_FMT_AMPM, time_));
    abbreviatedDatePattern_ = abbreviatedDatePattern(::nl_langinfo_l(D_FMT, time_));
}

LinuxSystem::~LinuxSystem() {
    for (auto& [pid, fd] : launched_)
        if (fd >= 0) ::close(fd);
    ::closelog();
    if (time_) ::freelocale(time_);
}

int32_t LinuxSystem::gestalt(const std::string& selector) {
    // The program believes it runs on 10.9.5: the engine, the keychain and the
    // newest form of top are used.
    if (selector == "sysv") return 0x1095;
    // These three must stay in step with the hexadecimal digits above: 0x1095 reads as 10, 9 and
    // 5.
    if (selector == "sys1") return 10;
    if (selector == "sys2") return 9;
    if (selector == "sys3") return 5;
    throw RuntimeException("Gestalt selector not supported: " + selector);
}

void LinuxSystem::consoleLine(const std::string& line) {
    ::syslog(LOG_USER | LOG_NOTICE, "%s", line.c_str());
    std::fprintf(stderr, "%s: %s\n", ident_.c_str(), line.c_str());
}

std::string LinuxSystem::specialFolderPath(SpecialFolderKind which) {
    switch (which) {
    case SpecialFolderKind::ApplicationData:
    case SpecialFolderKind::Preferences:
        return envOr("XDG_CONFIG_HOME", homeFolder() + "/.config");
    case SpecialFolderKind::Temporary:
        return envOr("TMPDIR", "/tmp");
    case SpecialFolderKind::Home:
        return homeFolder();
    }
    throw IOException("unknown special folder");
}

std::string LinuxSystem::executableDisplayName() {
    const std::string path = procfs::exePath(::getpid());
    if (path.empty()) throw IOException("cannot read /proc/self/exe");
    // With no slash in the path, rfind gives npos, npos + 1 wraps to 0, and the whole path is the
    // name.
    return path.substr(path.rfind('/') + 1);
}

double LinuxSystem::wallClock() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Empty when the time has no calendar form, and also when the text would not fit in 256 bytes:
// strftime then returns 0 and leaves the buffer undefined.
std::string LinuxSystem::format(double wall, const std::string& pattern) {
    auto tm = calendarTime(wall, true);
    if (!tm) return {};
    char buf[256];
    const size_t n = ::strftime_l(buf, sizeof buf, pattern.c_str(), &*tm, time_);
    return std::string(buf, n);
}

std::string LinuxSystem::shortTime(double wall) { return format(wall, shortTimePattern_); }

std::string LinuxSystem::abbreviatedDate(double wall) { return format(wall, abbreviatedDatePattern_); }

namespace {
// The search goes on after the inserted text, so a replacement that contains the searched text
// cannot make it loop for ever.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}
} // namespace

// Composite conversions are spelled out first, so that the seconds can be found and cut. "%r" goes
// before "%T" because the locale's am/pm format may itself hold "%T". With no such format, "%r"
// becomes "%I:%M:%S %p" and ends as "%I:%M %p".
std::string hoursAndMinutesPattern(const std::string& timeFormat, const std::string& amPmFormat) {
    std::string f = replaceAll(timeFormat, "%r", amPmFormat.empty() ? "%I:%M:%S %p" : amPmFormat);
    f = replaceAll(replaceAll(f, "%T", "%H:%M:%S"), "%X", "%H:%M:%S");
    const size_t at = f.find("%S");
    if (at == std::string::npos) return f.empty() ? "%H:%M" : f;
    // The literal before the seconds: ":" or "." goes with them ("%H:%M:%S");
    // otherwise the seconds take their own unit after them ("%H時%M分%S秒").
    size_t begin = at, end = at + 2;
    // Finds the literal between the previous conversion and the seconds. In "%H:%M:%S" the seconds
    // start at 6 and the previous '%' is at 3, so the literal is the one character at 5, and
    // erasing three characters from there leaves "%H:%M".
    const size_t prev = f.rfind('%', at == 0 ? 0 : at - 1);
    const std::string before = prev == std::string::npos || at < prev + 2 ? "" : f.substr(prev + 2, at - prev - 2);
    if (before == ":" || before == ".") {
        begin = at - 1;
    } else {
        while (end < f.size() && f[end] != '%' && f[end] != ' ') ++end;
    }
    f.erase(begin, end - begin);
    while (!f.empty() && f.back() == ' ') f.pop_back();
    return f;
}

// The first day, month or year conversion decides the order: "%d.%m.%Y" gives "%-d %b %Y", while
// "%D" expands to "%m/%d/%y" and gives "%b %-d, %Y". A format with none of them gets the month
// first.
std::string abbreviatedDatePattern(const std::string& dateFormat) {
    const std::string f = replaceAll(replaceAll(dateFormat, "%D", "%m/%d/%y"), "%F", "%Y-%m-%d");
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        if (f[i] != '%') continue;
        const char c = f[i + 1];
        if (c == 'Y' || c == 'y' || c == 'C' || c == 'G') return "%Y %b %-d";
        if (c == 'm' || c == 'b' || c == 'B' || c == 'h') return "%b %-d, %Y";
        if (c == 'd' || c == 'e') return "%-d %b %Y";
        ++i; // "%%" and other conversions
    }
    return "%b %-d, %Y";
}

std::string LinuxSystem::bundleResourcesPath() {
    const std::string bundle = runningBundlePath();
    return bundle.empty() ? std::string(VELLORAN_RESOURCES_DIR) : bundle + "/Contents/Resources";
}

void LinuxSystem::protectMemory() {
    // Not dumpable: no core file, and /proc/<pid>/mem, ptrace and the like
    // are refused to the user's other processes; it stays so across an exec.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) consoleLine(std::string("Cannot keep the memory private: ") + std::strerror(errno));
}

int32_t LinuxSystem::launch(const std::string& executablePath, bool) {
    pid_t pid = 0;
    int pidfd = -1;
    if (const int err = launchDetached({executablePath}, &pid, &pidfd))
        throw IOException("cannot launch " + executablePath + ": " + std::strerror(err), err);
    // A pid still in the map was given out again by the kernel, so its old program is gone. The
    // old descriptor is closed here because the assignment below would lose it.
    if (auto old = launched_.find(pid); old != launched_.end()) ::close(old->second);
    // What was launched before and has ended is forgotten now: a program
    // ended on purpose is never asked about again, and its pidfd would stay
    // open for the life of the process.
    for (auto it = launched_.begin(); it != launched_.end();) {
        const int32_t was = it->first;
        // Moved on before the call, which may erase the entry and so invalidate an iterator to it.
        ++it;
        // The new pid is left out: until the assignment below, its entry may still hold the
        // descriptor just closed.
        if (was != pid) launchedRunning(was);
    }
    launched_[pid] = pidfd;
    return pid;
}

bool LinuxSystem::launchedRunning(int32_t pid) {
    auto it = launched_.find(pid);
    if (it == launched_.end()) return false;
    if (it->second >= 0) {
        pollfd p{it->second, POLLIN, 0};
        // A pidfd becomes readable when its process ends, even before it is reaped, so a poll
        // without waiting that reports nothing means it still runs.
        if (::poll(&p, 1, 0) == 0) return true;
        ::close(it->second);
    } else if (procfs::isAlive(pid)) {
        // No pidfd (a kernel before 5.3): the pid alone.
        return true;
    }
    launched_.erase(it);
    return false;
}

bool LinuxSystem::signalLaunched(int32_t pid, LaunchedSignal which) {
    if (!launchedRunning(pid)) return false;
    const int sig = which == LaunchedSignal::HandOver ? kHandOverSignal
                    : which == LaunchedSignal::Continue ? SIGCONT
                                                        : SIGKILL;
    // The entry exists, since launchedRunning() has just returned true; the lookup adds none.
    const int fd = launched_[pid];
#ifdef SYS_pidfd_send_signal
    // The pidfd stays bound to the program launched: if it ends after the check above, the call
    // fails rather than reaching a new process with the same number.
    if (fd >= 0) return ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0) == 0;
#endif
    // No pidfd (a kernel before 5.3): the pid alone.
    return ::kill(pid, sig) == 0;
}

std::unique_ptr<InstanceClaim> LinuxSystem::claimInstance(const std::string& role, std::function<bool()> onReopen) {
    return claimInstanceSocket(role, std::move(onReopen));
}

} // namespace fw::linux_backend
