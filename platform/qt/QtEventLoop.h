#pragma once
// The application's event loop is Qt's: posted calls and the model's timers
// run from single-shot Qt timers scheduled for the next thing due, so they
// also run inside Qt's nested loops (modal windows, message boxes).
#include <QPointer>
#include <map>

#include "platform/linux/PollEventLoop.h"

class QEventLoop;
class QObject;
class QSocketNotifier;

namespace fw::qt_backend {

class QtEventLoop : public linux_backend::PollEventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;

    // Runs Qt's event loop until stop().
    void run() override;
    // Lets Qt handle what is pending, then the posted calls and due timers.
    void pumpEvents() override;

protected:
    void wake() override;
    void timerArmed() override;
    // A QSocketNotifier per watched descriptor: Qt's loop, and its nested
    // ones, wait on them.
    void watchChanged(int fd, bool watched) override;

private:
    void scheduleAt(int64_t dueMicros);
    void drive();
    // Target of the single-shot timers; they die with it.
    QObject* context_;
    QPointer<QEventLoop> main_;
    // Due time of the earliest single shot still pending, -1 for none.
    int64_t pendingDue_ = -1;
    std::map<int, QSocketNotifier*> notifiers_;
};

} // namespace fw::qt_backend
