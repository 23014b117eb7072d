/*
 * Lets a polling loop wait in short steps: each pass yields to the event loop, then checks its
 * pass count and the clock to tell the caller whether a pump is due.
 */
#include "platform/WaitPacer.h"

#include <algorithm>

#include "platform/EventLoop.h"
#include "platform/Services.h"

namespace fw {

WaitPacer::WaitPacer(uint64_t passesPerPump)
    : passesPerPump_(passesPerPump > 0 ? passesPerPump : 1), lastPumpMicros_(eventLoop().nowMicros()) {}

bool WaitPacer::pass(int fd, int maxMicros) {
    EventLoop& loop = eventLoop();
    const int64_t untilPump = lastPumpMicros_ + kPumpMillis * 1000 - loop.nowMicros();
    // With 100 microseconds left until the pump, a wait of 250 is cut to 100; an overdue pump
    // gives 0.
    loop.yieldFor(fd, int(std::clamp<int64_t>(std::min<int64_t>(maxMicros, untilPump), 0, kPumpMillis * 1000)));
    ++passes_;
    ++sincePump_;
    const int64_t now = loop.nowMicros();
    if (sincePump_ >= passesPerPump_ || now - lastPumpMicros_ >= kPumpMillis * 1000) {
        sincePump_ = 0;
        lastPumpMicros_ = now;
        return true;
    }
    return false;
}

} // namespace fw
