#include "platform/sim/SimEventLoop.h"

namespace fw::sim {

void SimEventLoop::advanceMicros(int64_t us) {
    const int64_t target = now_ + (us < 0 ? 0 : us);
    runPosted();
    int64_t lastPass = -1;
    for (;;) {
        const int64_t due = nextDue();
        if (due < 0) break;
        int64_t at = due > now_ ? due : now_;
        // A timer that came due again at the time of the pass just made (a
        // repeating timer of period 0) waits for the next pass, as in a real
        // loop: each pass takes kPassMicros of simulated time.
        if (at <= lastPass) at = lastPass + kPassMicros;
        if (at > target) break;
        now_ = lastPass = at;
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
