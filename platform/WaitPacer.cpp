#include "platform/WaitPacer.h"

#include "platform/EventLoop.h"
#include "platform/Services.h"

namespace fw {

WaitPacer::WaitPacer() : lastPumpMicros_(eventLoop().nowMicros()) {}

bool WaitPacer::pass(int fd) {
    EventLoop& loop = eventLoop();
    loop.yieldFor(fd, kYieldMicros);
    ++passes_;
    ++sincePump_;
    const int64_t now = loop.nowMicros();
    if (sincePump_ >= kPassesPerPump || now - lastPumpMicros_ >= kPumpMillis * 1000) {
        sincePump_ = 0;
        lastPumpMicros_ = now;
        return true;
    }
    return false;
}

} // namespace fw
