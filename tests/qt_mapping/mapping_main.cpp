// Modal windows under a window manager that records what their client asks
// of it: the process starts its own Xvfb (no TCP) with that manager, runs its
// tests on Qt's X11 platform there, and ends both.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/helpers/xvfb.h"
#include "tests/qt_mapping/RecordingWm.h"

RecordingWm* recordingWm = nullptr;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    const testhelp::Xvfb x = testhelp::startXvfb();
    if (x.display.empty()) {
        std::fprintf(stderr, "Xvfb gave no display\n");
        if (x.pid > 0) ::kill(x.pid, SIGKILL);
        return 2;
    }
    ::setenv("DISPLAY", x.display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc = 2;
    {
        // A busy manager's pace: 150 ms to finish a withdrawal.
        RecordingWm wm(x.display, 150);
        if (wm.running()) {
            recordingWm = &wm;
            QApplication::setApplicationName("Velloran");
            QApplication app(argc, argv);
            rc = RUN_ALL_TESTS();
            recordingWm = nullptr;
        } else {
            std::fprintf(stderr, "the recording window manager could not take the display\n");
        }
    }
    ::kill(x.pid, SIGTERM);
    ::waitpid(x.pid, nullptr, 0);
    return rc;
}
