/*
 * Turns a timer's mode, period and enabled flag into a deadline on the event loop's clock. Mode
 * changes, enabling and Reset go through rearm, which arms or disarms; when the deadline comes,
 * fire settles the next one and then dispatches Action. Without a loop, arming does nothing.
 */
#include "platform/Timer.h"

#include "platform/EventLoop.h"
#include "platform/Services.h"

namespace fw {

namespace {
EventLoop* loopOrNull() { return services().loop.get(); }
} // namespace

Timer::Timer() = default;

Timer::~Timer() {
    *alive_ = false;
    if (auto* loop = loopOrNull()) loop->disarm(this);
}

void Timer::rearm() {
    auto* loop = loopOrNull();
    if (!loop) return;
    if (mode_ == ModeOff || !enabled_) {
        loop->disarm(this);
        return;
    }
    // Widened before multiplying, as 3000000 ms would overflow an int once in microseconds. A
    // negative period counts as 0.
    loop->arm(this, loop->nowMicros() + int64_t(period_ < 0 ? 0 : period_) * 1000);
}

void Timer::setMode(int mode) {
    mode_ = (mode == ModeSingle || mode == ModeMultiple) ? mode : ModeOff;
    rearm();
}

void Timer::setPeriod(int milliseconds) {
    period_ = milliseconds;
    if (auto* loop = loopOrNull(); loop && loop->isArmed(this)) rearm();
}

void Timer::setEnabled(bool on) {
    enabled_ = on;
    rearm();
}

void Timer::Reset() { rearm(); }

void Timer::Action() {
    if (onAction) onAction();
}

void Timer::fire() {
    if (running_) {
        // Fired again from a pump inside its own action: try once more later.
        rearm();
        return;
    }
    // Settled before the action runs, so a mode or period the action sets is not overwritten
    // afterwards.
    if (mode_ == ModeSingle) mode_ = ModeOff;
    else rearm();
    running_ = true;
    auto alive = alive_; // the action may destroy this timer
    struct Done {
        Timer* self;
        std::shared_ptr<bool> alive;
        ~Done() {
            if (*alive) self->running_ = false;
        }
    } done{this, alive};
    EventLoop::dispatch("timer action", [this] { Action(); });
}

} // namespace fw
