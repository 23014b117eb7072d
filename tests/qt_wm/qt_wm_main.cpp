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

#include "tests/helpers/xvfb.h"
#include "tests/qt_wm/XTestDisplay.h"

extern char** environ;

namespace {

pid_t spawn(std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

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
    const pid_t wm = spawn({"/usr/bin/openbox", "--sm-disable"});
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
