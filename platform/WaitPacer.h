#pragma once
// Paces a waiting loop that polls something on the main thread (a shell's
// output, a privileged dialogue): each pass yields briefly instead of spinning
// a core, and the loop is told when to let the pending events run.
#include <cstdint>

namespace fw {

class WaitPacer {
public:
    static constexpr int kYieldMicros = 250;
    static constexpr uint64_t kPassesPerPump = 10000;
    static constexpr int64_t kPumpMillis = 100;
    // The longest a pass may wait on a descriptor that tells of everything
    // the loop waits for: until the next pump.
    static constexpr int kUntilPumpMicros = int(kPumpMillis * 1000);

    // passesPerPump: how many passes at most between two pumps (at least 1).
    explicit WaitPacer(uint64_t passesPerPump = kPassesPerPump);

    // One pass: waits at most kYieldMicros for fd (when not negative) to have
    // something to read, handling no events. True when the caller should pump
    // events now: passesPerPump passes or kPumpMillis since the last pump.
    // A loop whose descriptor tells it of everything it waits for may wait
    // longer (maxMicros), yet never past the next pump.
    bool pass(int fd = -1, int maxMicros = kYieldMicros);

    uint64_t passes() const { return passes_; }

private:
    uint64_t passesPerPump_;
    uint64_t passes_ = 0;
    uint64_t sincePump_ = 0;
    int64_t lastPumpMicros_ = 0;
};

} // namespace fw
