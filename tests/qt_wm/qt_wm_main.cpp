// The Qt peers under a real window manager: the process starts its own Xvfb
// (no TCP) with openbox, runs its tests on Qt's X11 platform there, and ends
// both. Only this process's windows are on that display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <string>
#include <vector>

#include "tests/helpers/spawn.h"
#include "tests/helpers/xvfb.h"
#include "tests/qt_wm/XTestDisplay.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    const testhelp::Xvfb x = testhelp::startXvfb();
    const pid_t xvfb = x.pid;
    if (x.display.empty()) {
        std::fprintf(stderr, "Xvfb gave no display\n");
        if (xvfb > 0) ::kill(xvfb, SIGKILL);
        return 2;
    }
    const std::string display = x.display;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const pid_t wm = testhelp::spawnQuiet({"/usr/bin/openbox", "--sm-disable"});
    int rc = 2;
    if (waitForWindowManager(display)) {
        QApplication::setApplicationName("Velloran");
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    } else {
        std::fprintf(stderr, "openbox did not start\n");
    }
    for (pid_t pid : {wm, xvfb}) {
        if (pid <= 0) continue;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    return rc;
}
