#pragma once
// The real event loop of programs without Qt (the engine, the tests on Linux):
// sleeps until the next timer, a posted call or a wake-up.
#include "platform/EventLoop.h"

namespace fw::linux_backend {

class PollEventLoop : public EventLoop {
public:
    PollEventLoop();
    ~PollEventLoop() override;
    int64_t nowMicros() override;
    void run() override;
    void yieldFor(int fd, int maxMicros) override;

protected:
    void wake() override;

private:
    void drainWake();
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

} // namespace fw::linux_backend
