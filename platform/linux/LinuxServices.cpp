/*
 * Builds the set of Linux services and settles what depends on where the program runs. The bundle
 * path is derived from the executable's own path, the parts folder from the bundle, and the shell
 * service is created with that folder. Raising the limit on open files is a separate step for the
 * caller.
 */
#include "platform/linux/LinuxServices.h"

#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "platform/linux/ConsoleUi.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/Spawn.h"

namespace fw::linux_backend {

std::string runningBundlePath() {
    std::string dir = procfs::exePath(::getpid());
    if (dir.empty()) return {};
    dir.resize(dir.rfind('/'));
    const std::string macos = "/Contents/MacOS";
    // /opt/X.app/Contents/MacOS/x has become /opt/X.app/Contents/MacOS, which yields /opt/X.app;
    // elsewhere the result is empty.
    if (dir.size() > macos.size() && dir.compare(dir.size() - macos.size(), macos.size(), macos) == 0)
        return dir.substr(0, dir.size() - macos.size());
    return {};
}

void raiseOpenFileLimit() {
    // Must come before the raise, while the starting limit is still in force.
    keepStartOpenFileLimit();
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim); // on failure the old limit stands
}

std::string partsFolderPath() {
    // The application runs from X.app/Contents/MacOS, the engine from inside
    // Parts/VelloranEngine.app.
    const std::string bundle = runningBundlePath();
    if (bundle.empty()) return VELLORAN_PARTS_DIR;
    const std::string parent = bundle.substr(0, bundle.rfind('/'));
    // For /a/Parts/VelloranEngine.app the parent /a/Parts is already the folder wanted.
    if (parent.size() >= 6 && parent.compare(parent.size() - 6, 6, "/Parts") == 0) return parent;
    return bundle + "/Contents/Resources/Parts";
}

Services makeLinuxServicesWithoutHttp() {
    Services s;
    s.loop = std::make_shared<PollEventLoop>();
    s.system = std::make_shared<LinuxSystem>();
    s.shell = std::make_shared<LinuxShell>(partsFolderPath());
    s.desktop = std::make_shared<LinuxDesktop>();
    // Windows without peers; the application puts Qt's in its place.
    s.ui = std::make_shared<ConsoleUi>();
    return s;
}

} // namespace fw::linux_backend
