#include "platform/qt/QtEventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace fw::qt_backend {

QtEventLoop::QtEventLoop() : context_(new QObject) {}

QtEventLoop::~QtEventLoop() { delete context_; }

void QtEventLoop::scheduleAt(int64_t dueMicros) {
    // Each wake-up is a fresh single shot: Qt never re-enters a timer whose
    // slot is still running, and a modal loop inside a timer action must
    // still see the next one.
    if (pendingDue_ >= 0 && pendingDue_ <= dueMicros) return;
    pendingDue_ = dueMicros;
    const int64_t waitUs = dueMicros - nowMicros();
    const int ms = waitUs <= 0 ? 0 : int((waitUs + 999) / 1000);
    QTimer::singleShot(ms, Qt::PreciseTimer, context_, [this] { drive(); });
}

void QtEventLoop::wake() {
    scheduleAt(nowMicros());
    if (stopRequested() && main_) main_->quit();
}

void QtEventLoop::timerArmed() {
    if (const int64_t due = nextDue(); due >= 0) scheduleAt(due);
}

void QtEventLoop::watchChanged(int fd, bool watched) {
    if (auto it = notifiers_.find(fd); it != notifiers_.end()) {
        it->second->setEnabled(false);
        it->second->deleteLater(); // it may be the one whose signal runs now
        notifiers_.erase(it);
    }
    if (!watched) return;
    auto* n = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, context_);
    QObject::connect(n, &QSocketNotifier::activated, context_, [this, fd] { runWatch(fd); });
    notifiers_[fd] = n;
}

void QtEventLoop::drive() {
    pendingDue_ = -1; // this shot is spent; later ones may still come, harmlessly
    // A call or timer action of this pass may open a modal loop: a shot for
    // what falls due next keeps the timers running inside it.
    if (const int64_t due = nextDue(); due >= 0) scheduleAt(due);
    runPosted();
    const int64_t due = fireDueTimers();
    if (due >= 0) scheduleAt(due);
    if (stopRequested() && main_) main_->quit();
}

void QtEventLoop::run() {
    clearStop();
    QEventLoop loop;
    main_ = &loop;
    scheduleAt(nowMicros());
    if (!stopRequested()) loop.exec();
    main_ = nullptr;
}

void QtEventLoop::pumpEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EventLoop::pumpEvents();
}

} // namespace fw::qt_backend
