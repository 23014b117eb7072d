// Stand-in for osascript, for the one statement Velloran sends:
//   osascript -e 'tell application "System Events" to set visible of
//                 application process "NAME" to true|false'
// (read by OsascriptStatement.h). Every application of that name is shown
// (without being brought to the front) or hidden; the process holding the
// active window is never hidden. Anything else is an error, as osascript
// reports one: a message on stderr, status 1.
#include <strings.h>

#include <cstdio>
#include <string>

#include "OsascriptStatement.h"
#include "platform/linux/LinuxDesktop.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "-e") {
        std::fprintf(stderr, "usage: osascript -e statement\n");
        return 1;
    }
    auto request = osascript::parseStatement(argv[2]);
    if (!request) {
        std::fprintf(stderr, "%s: execution error: this statement is not understood here. (-2741)\n", argv[0]);
        return 1;
    }
    fw::linux_backend::LinuxDesktop desktop;
    if (!desktop.hasDisplay()) {
        std::fprintf(stderr, "osascript: no X display\n");
        return 1;
    }
    const int32_t own = desktop.ownProcess();
    const int32_t active = desktop.activeWindowProcess();
    for (const auto& app : desktop.applications()) {
        if (app.pid == own || strcasecmp(app.name.c_str(), request->name.c_str()) != 0) continue;
        if (request->visible)
            desktop.showProcess(app.pid, false);
        else if (app.pid != active)
            desktop.hideProcess(app.pid);
    }
    return 0;
}
