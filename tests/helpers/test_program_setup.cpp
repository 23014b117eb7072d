// Linked into the test programs that run real processes, displays and waits
// with limits. At start, before any test runs or anything is started:
// - nice 0 whatever the suite was started at (as root; without the right a
//   program keeps what it was given): run under `nice -n 19` beside a busy
//   neighbour, a client's start alone would outlast any limit fit for the
//   behaviour. Everything started later inherits it.
// - a home and runtime folder of the build's own, and no session bus: what
//   the programs they start write there (a window manager's log, a bus
//   started for a display, settings) stays out of the developer's home
//   (root's in CI) and apart from another checkout's suite.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/helpers/priority.h"

namespace {

testhelp::NormalPriority whileTheProgramRuns;

bool ownFolders() {
    // A test run inside an outer one keeps the environment that test made.
    if (std::getenv("VELLORAN_KEYRING_SESSION") || std::getenv("VELLORAN_AUTH_APP_SIDE")) return false;
    const std::string home = VELLORAN_BINARY_DIR "/tests/home";
    const std::string run = home + "/run";
    ::mkdir(home.c_str(), 0700);
    ::mkdir(run.c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS"})
        ::unsetenv(var);
    return true;
}

const bool foldersSet = ownFolders();

} // namespace
