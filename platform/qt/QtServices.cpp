#include "platform/qt/QtServices.h"

#include <QApplication>

#include "platform/DesktopBackend.h"
#include "platform/linux/LinuxServices.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtUi.h"

namespace fw::qt_backend {

Services makeQtServices() {
    Services s = linux_backend::makeLinuxServices();
    s.loop = std::make_shared<QtEventLoop>();
    s.ui = std::make_shared<QtUi>();
    return s;
}

QtSession::QtSession(int& argc, char** argv, const std::string& applicationName) {
    // Named first: the X11 windows take their class from it as Qt starts.
    QApplication::setApplicationName(QString::fromStdString(applicationName));
    if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
    Services s = makeQtServices();
    ui_ = std::static_pointer_cast<QtUi>(s.ui);
    loop_ = std::static_pointer_cast<QtEventLoop>(s.loop);
    previous_ = installServices(std::move(s));
    // Other programs (the engine) find the application by its marker window
    // even while every window is hidden, whatever platform Qt runs on.
    desktopBackend().createApplicationMarker(applicationName);
}

QtSession::~QtSession() {
    ui_->discardWindows();
    installServices(std::move(previous_));
    // What the loop still holds (posted calls keeping closed windows) goes
    // with it, while Qt still stands.
    loop_.reset();
    ui_.reset();
}

} // namespace fw::qt_backend
