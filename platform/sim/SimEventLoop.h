#pragma once
// The simulated clock: it moves only when a test says so, and fires the timers
// that fall due on the way, in order.
#include "platform/EventLoop.h"

namespace fw::sim {

class SimEventLoop : public EventLoop {
public:
    int64_t nowMicros() override { return now_; }

    // Moves the clock forward by ms, firing each timer at its own due time.
    // Timers due at the time of a pass just made fire in a pass kPassMicros
    // later, so a repeating timer of period 0 fires once a millisecond.
    static constexpr int64_t kPassMicros = 1000;
    void advanceMillis(int64_t ms) { advanceMicros(ms * 1000); }
    void advanceMicros(int64_t us);

    // Runs posted calls and timers until stop(), or until nothing is left to happen.
    void run() override;

    // Yield lets simulated time pass (a waiting loop must see its deadline come)
    // but handles no events.
    void yieldFor(int fd, int maxMicros) override;

    // Total simulated time that waiting loops spent in yield.
    int64_t yieldedMicros() const { return yielded_; }

private:
    int64_t now_ = 0;
    int64_t yielded_ = 0;
};

} // namespace fw::sim
