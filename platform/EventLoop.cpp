/*
 * Keeps the timers, posted calls and descriptor watches of the main-thread loop and runs them when
 * a pump pass or a backend asks. Timers sit in two maps, one ordered by due time and one by timer,
 * which have to change together. Posted calls and watches run through dispatch, which counts the
 * handler depth and stops ordinary exceptions. That depth is shared by the whole program and
 * decides when calls held for the top level may run.
 */
#include "platform/EventLoop.h"

#include <exception>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Services.h"
#include "platform/Timer.h"

namespace fw {

EventLoop::~EventLoop() = default;

void EventLoop::post(std::function<void()> fn) {
    posted_.push_back(std::move(fn));
    wake();
}

void EventLoop::postAtTopLevel(std::function<void()> fn) {
    topLevel_.push_back(std::move(fn));
    wake();
}

void EventLoop::arm(Timer* timer, int64_t dueMicros) {
    // Re-arming replaces the earlier due time, so a timer has at most one entry in each map.
    disarm(timer);
    // seq_ keeps two timers due at the same microsecond distinct as keys and fires them in the
    // order they were armed.
    Key k{dueMicros, ++seq_};
    queue_.emplace(k, timer);
    index_.emplace(timer, k);
    timerArmed();
}

void EventLoop::disarm(Timer* timer) {
    auto it = index_.find(timer);
    if (it == index_.end()) return;
    queue_.erase(it->second);
    index_.erase(it);
}

void EventLoop::watchReadable(int fd, std::function<void()> onReadable) {
    watches_[fd] = std::move(onReadable);
    watchChanged(fd, true);
}

void EventLoop::unwatch(int fd) {
    if (watches_.erase(fd)) watchChanged(fd, false);
}

std::vector<int> EventLoop::watchedDescriptors() const {
    std::vector<int> fds;
    for (const auto& [fd, fn] : watches_) fds.push_back(fd);
    return fds;
}

void EventLoop::runWatch(int fd) {
    auto it = watches_.find(fd);
    if (it == watches_.end()) return;
    auto fn = it->second; // the call may unwatch itself
    dispatch("descriptor watch", fn);
}

bool EventLoop::isArmed(const Timer* timer) const { return index_.count(timer) != 0; }

int64_t EventLoop::nextDue() const { return queue_.empty() ? -1 : queue_.begin()->first.due; }

int64_t EventLoop::fireDueTimers() {
    // Only the timers due when the pass begins fire in it: one that re-arms
    // itself for "now" waits for the next pass instead of spinning here.
    const int64_t now = nowMicros();
    std::vector<std::pair<Key, Timer*>> due;
    for (auto it = queue_.begin(); it != queue_.end() && it->first.due <= now; ++it) due.emplace_back(*it);
    for (auto& [key, timer] : due) {
        auto it = index_.find(timer);
        if (it == index_.end() || it->second.seq != key.seq) continue; // disarmed or re-armed meanwhile
        // Both entries go before fire(), so the timer counts as unarmed there and may arm itself
        // again.
        queue_.erase(key);
        index_.erase(it);
        timer->fire();
    }
    return nextDue();
}

bool EventLoop::runPosted() {
    std::deque<std::function<void()>> batch;
    // Swapping first means that calls posted by a running handler land in the emptied posted_ and
    // wait for another pass.
    batch.swap(posted_);
    // Top-level calls join, after the posted ones, only with no handler running: a pump from
    // inside a handler sees depth 1 or more and leaves them queued.
    if (handlerDepth() == 0) {
        for (auto& fn : topLevel_) batch.push_back(std::move(fn));
        topLevel_.clear();
    }
    if (batch.empty()) return false;
    for (auto& fn : batch) dispatch("posted call", fn);
    return true;
}

void EventLoop::pumpEvents() {
    ++pumpCount_;
    runPosted();
    fireDueTimers();
}

namespace {
int depth = 0;
} // namespace

// Back at the loop's own level, the calls that waited for it are due: the
// loop may be asleep, so it is woken for them.
void leaveHandlerLevel() {
    // Going from depth 2 to 1 returns here; only the step from 1 to 0 may wake the loop.
    if (--depth > 0) return;
    auto* loop = services().loop.get();
    if (loop && !loop->topLevel_.empty()) loop->wake();
}

namespace {
struct DepthGuard {
    DepthGuard() { ++depth; }
    ~DepthGuard() { leaveHandlerLevel(); }
};
} // namespace

int EventLoop::handlerDepth() { return depth; }

namespace {
EventLoop::UnhandledExceptionHook& unhandledHook() {
    static EventLoop::UnhandledExceptionHook hook;
    return hook;
}

void unhandled(const std::string& what, const std::string& line, const std::string& message) {
    consoleLine(line);
    auto hook = unhandledHook(); // the hook may replace itself
    if (!hook) return;
    try {
        hook(what, message);
    } catch (const HarnessFailure&) {
        throw;
    } catch (...) {
        consoleLine("Unhandled exception in the handler of unhandled exceptions");
    }
}
} // namespace

void EventLoop::setUnhandledExceptionHook(UnhandledExceptionHook hook) { unhandledHook() = std::move(hook); }
EventLoop::NestedScope::NestedScope() { ++depth; }
EventLoop::NestedScope::~NestedScope() { leaveHandlerLevel(); }

void EventLoop::dispatch(const std::string& what, const std::function<void()>& fn) {
    // Lives through the catch blocks too, so the hook runs at the handler's depth and a pump
    // inside it holds back top-level calls.
    DepthGuard guard;
    try {
        fn();
    } catch (const HarnessFailure&) {
        throw;
    } catch (const RuntimeException& e) {
        unhandled(what, std::string("Unhandled ") + e.kind() + " in " + what + ": " + e.what(), e.what());
    } catch (const std::exception& e) {
        unhandled(what, "Unhandled exception in " + what + ": " + e.what(), e.what());
    } catch (...) {
        unhandled(what, "Unhandled exception in " + what, "");
    }
}

} // namespace fw
