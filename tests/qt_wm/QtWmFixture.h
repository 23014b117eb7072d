#pragma once
// A test of the Qt peers on the process's own X display: the application's
// Qt session for the test's lifetime, and a wait that lets Qt and the
// desktop's programs work meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

#include "platform/qt/QtServices.h"

class QtWmFixture : public ::testing::Test {
protected:
    int argc = 1;
    char arg0[16] = "qt_wm_tests";
    char* argv[2] = {arg0, nullptr};
    fw::qt_backend::QtSession session{argc, argv, "Velloran"};

    ~QtWmFixture() override { QApplication::processEvents(); }

    // Lets Qt and the window manager work until pred holds: at most limitMs,
    // a bound that holds on a loaded machine.
    static bool waitFor(const std::function<bool()>& pred, qint64 limitMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!pred() && clock.elapsed() < limitMs) QTest::qWait(10);
        return pred();
    }
};
