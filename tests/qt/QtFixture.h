#pragma once
// A test world of real Qt windows: the Qt loop and UI installed for the
// test's lifetime, and helpers that act inside a modal loop once its window
// is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <memory>

#include "platform/Services.h"
#include "platform/Window.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtUi.h"

class QtFixture : public ::testing::Test {
protected:
    std::shared_ptr<fw::qt_backend::QtUi> ui = std::make_shared<fw::qt_backend::QtUi>();
    std::shared_ptr<fw::qt_backend::QtEventLoop> loop = std::make_shared<fw::qt_backend::QtEventLoop>();

    QtFixture() {
        fw::Services s;
        s.ui = ui;
        s.loop = loop;
        previous_ = fw::installServices(std::move(s));
    }
    ~QtFixture() override {
        ui->discardWindows();
        QApplication::processEvents();
        fw::installServices(std::move(previous_));
    }

    // Runs act on the front modal window of class W as soon as it shows
    // (from inside its modal loop). When none comes within the limit (a
    // sanitizer's build on a busy machine is slow), the test fails and the
    // modal window that is up is closed, so that its loop ends: a missed
    // window must fail the test, not hang it.
    template <class W>
    void whenModal(std::function<void(W&)> act, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        whenModalUntil<W>(std::move(act), std::chrono::steady_clock::now() + limit);
    }

    // Lets Qt deliver what is pending.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

private:
    template <class W>
    void whenModalUntil(std::function<void(W&)> act, std::chrono::steady_clock::time_point deadline) {
        QTimer::singleShot(5, [this, act, deadline] {
            auto front = fw::Window::frontWindow();
            auto w = std::dynamic_pointer_cast<W>(front);
            if (w && w->isModal() && fw::qt_backend::widgetOf(*w)->isVisible()) {
                act(*w);
                return;
            }
            if (std::chrono::steady_clock::now() < deadline) return whenModalUntil<W>(act, deadline);
            ADD_FAILURE() << "no modal window of the class asked for came; front window "
                          << (front ? front->Title() : std::string("none"))
                          << (front && front->isModal() ? " (modal)" : "");
            if (front && front->isModal()) front->Close();
        });
    }

    fw::Services previous_;
};
