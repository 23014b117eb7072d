#include "platform/linux/LinuxSystem.h"

#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Exceptions.h"
#include "platform/linux/ProcFs.h"

namespace fw::linux_backend {

namespace {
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
} // namespace

LinuxSystem::LinuxSystem() : ident_(executableDisplayName()) { ::openlog(ident_.c_str(), LOG_PID, LOG_USER); }

LinuxSystem::~LinuxSystem() { ::closelog(); }

int32_t LinuxSystem::gestalt(const std::string& selector) {
    // The program believes it runs on 10.9.5: the engine, the keychain and the
    // newest form of top are used.
    if (selector == "sysv") return 0x1095;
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
    return path.substr(path.rfind('/') + 1);
}

} // namespace fw::linux_backend
