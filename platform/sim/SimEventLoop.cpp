#include "platform/sim/SimEventLoop.h"

namespace fw::sim {

void SimEventLoop::advanceMicros(int64_t us) {
    const int64_t target = now_ + (us < 0 ? 0 : us);
    runPosted();
    for (;;) {
        const int64_t due = nextDue();
        if (due < 0 || due > target) break;
        if (due > now_) now_ = due;
        fireDueTimers();
        runPosted();
    }
    now_ = target;
}

void SimEventLoop::run() {
    clearStop();
    while (!stopRequested()) {
        if (runPosted()) continue;
        const int64_t due = nextDue();
        if (due < 0) break; // nothing can happen any more
        if (due > now_) now_ = due;
        fireDueTimers();
    }
}

void SimEventLoop::yieldFor(int, int maxMicros) {
    const int64_t step = maxMicros > 0 ? maxMicros : 1;
    now_ += step;
    yielded_ += step;
}

} // namespace fw::sim
