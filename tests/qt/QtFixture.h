#pragma once
// A test world of real Qt windows: the Qt loop and UI installed for the
// test's lifetime, and helpers that act inside a modal loop once its window
// is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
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
    // (from inside its modal loop); fails the test when none comes.
    template <class W>
    void whenModal(std::function<void(W&)> act, int tries = 200) {
        QTimer::singleShot(5, [this, act, tries] {
            auto w = std::dynamic_pointer_cast<W>(fw::Window::frontWindow());
            if (w && w->isModal() && fw::qt_backend::widgetOf(*w)->isVisible()) {
                act(*w);
                return;
            }
            if (tries > 0) whenModal<W>(act, tries - 1);
            else ADD_FAILURE() << "no modal window came";
        });
    }

    // Lets Qt deliver what is pending.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

private:
    fw::Services previous_;
};
