#pragma once
// The application's world: the Linux services with Qt's event loop and Qt's
// windows in place of the headless ones.
#include <memory>
#include <string>

#include "platform/Services.h"

class QApplication;

namespace fw::qt_backend {

class QtUi;
class QtEventLoop;

// The Linux services with the Qt loop and UI. A QApplication must exist
// already and outlive everything the services hold.
Services makeQtServices();

// What the application's main() keeps for its whole run: the QApplication
// (made unless one exists), the services installed, and the application's
// marker window, which exists even while every window is hidden (it is never
// shown). Going, it drops the windows while Qt still stands and puts the
// previous services back.
class QtSession {
public:
    QtSession(int& argc, char** argv, const std::string& applicationName);
    ~QtSession();
    QtSession(const QtSession&) = delete;
    QtSession& operator=(const QtSession&) = delete;

    QtUi& ui() { return *ui_; }
    QtEventLoop& loop() { return *loop_; }

private:
    std::unique_ptr<QApplication> app_;
    std::shared_ptr<QtUi> ui_;
    std::shared_ptr<QtEventLoop> loop_;
    Services previous_;
};

} // namespace fw::qt_backend
