#pragma once
// The one main-thread event loop: a clock, the timers that fall due on it,
// calls posted for later, and the pump that waiting loops call.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fw {

class Timer;

class EventLoop {
public:
    virtual ~EventLoop();

    // Monotonic time on this loop's clock.
    virtual int64_t nowMicros() = 0;
    int64_t nowMillis() { return nowMicros() / 1000; }

    // Runs until stop() is called (or, simulated, until nothing can happen any more).
    virtual void run() = 0;
    void stop() {
        stopRequested_ = true;
        wake();
    }
    bool stopRequested() const { return stopRequested_; }
    void clearStop() { stopRequested_ = false; }

    // The framework's DoEvents: handle what is pending and the timers due now, then return.
    virtual void pumpEvents();

    // The waiting loops' yield: wait at most maxMicros, returning early when fd
    // (if not negative) has something to read. Handles no events.
    virtual void yieldFor(int fd, int maxMicros) = 0;

    // A call to make from the loop, never inside the caller's stack.
    void post(std::function<void()> fn);
    // A call to make only from the loop itself, with no handler on the stack:
    // nested pumps and modal loops leave it waiting until they have returned.
    void postAtTopLevel(std::function<void()> fn);

    // Timers (used by Timer itself).
    void arm(Timer* timer, int64_t dueMicros);
    void disarm(Timer* timer);
    bool isArmed(const Timer* timer) const;

    // Runs fn as an event handler: an exception that escapes it is written as
    // one console line, handed to the unhandled-exception hook, and goes no
    // further.
    static void dispatch(const std::string& what, const std::function<void()>& fn);
    // Called (after the console line) with the handler's description and the
    // exception's text for every exception that escapes a handler, so that a
    // program can decide to quit on it. Null: nothing more happens. What
    // escapes the hook itself is dropped.
    using UnhandledExceptionHook = std::function<void(const std::string& what, const std::string& message)>;
    static void setUnhandledExceptionHook(UnhandledExceptionHook hook);

    // How many event handlers (and modal loops) are running on the stack: 1
    // inside a handler that the loop itself dispatched, more inside a nested
    // pump or modal loop.
    static int handlerDepth();
    // Counts a modal loop as a nesting level for as long as it lives.
    class [[nodiscard]] NestedScope {
    public:
        NestedScope();
        ~NestedScope();
        NestedScope(const NestedScope&) = delete;
        NestedScope& operator=(const NestedScope&) = delete;
    };

    // Calls onReadable as an event handler each time fd has something to read
    // (a connection to accept), from the loop's own wait; the simulated loop
    // never finds a descriptor ready. One watch per descriptor, replaced by a
    // second; unwatch it before closing it.
    void watchReadable(int fd, std::function<void()> onReadable);
    void unwatch(int fd);
    bool isWatched(int fd) const { return watches_.count(fd) != 0; }

    // Counts the event passes, so tests can see that a waiting loop pumped.
    uint64_t pumpCount() const { return pumpCount_; }

protected:
    // Fires every timer due at or before now, earliest first. Returns the due
    // time of the next armed timer, or -1 when none is armed.
    int64_t fireDueTimers();
    // Runs the calls posted so far (not those they post). True when any ran.
    bool runPosted();
    int64_t nextDue() const;
    // Hook for a backend that must wake a sleeping loop when a call is posted.
    virtual void wake() {}
    // Hook for a backend that sleeps on a timer of its own: a timer was armed.
    virtual void timerArmed() {}
    // Hook for a backend that waits on descriptors: a watch came or went.
    virtual void watchChanged(int /*fd*/, bool /*watched*/) {}
    // The descriptors watched now, and their call as an event handler (none
    // when the watch went meanwhile).
    std::vector<int> watchedDescriptors() const;
    void runWatch(int fd);

private:
    struct Key {
        int64_t due;
        uint64_t seq;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };
    std::map<Key, Timer*> queue_;
    std::map<const Timer*, Key> index_;
    uint64_t seq_ = 0;
    std::deque<std::function<void()>> posted_;
    std::deque<std::function<void()>> topLevel_;
    std::map<int, std::function<void()>> watches_;
    friend void leaveHandlerLevel();
    bool stopRequested_ = false;
    uint64_t pumpCount_ = 0;
};

} // namespace fw
