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

#include "tests/qt_wm/XTestDisplay.h"

extern char** environ;

namespace {

pid_t spawn(std::vector<std::string> args, int keepFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (keepFd < 0) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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

    int fds[2];
    if (::pipe(fds) != 0) return 2;
    const pid_t xvfb = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0",
                              "1024x768x24"},
                             fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (xvfb < 0 || number.empty()) {
        std::fprintf(stderr, "Xvfb gave no display\n");
        return 2;
    }
    const std::string display = ":" + number;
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
