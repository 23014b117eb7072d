/*
 * Serves posted calls, timers and watched descriptors from one thread of control that sleeps in
 * poll(2). Each turn empties the wake-up pipe, runs the posted calls, fires the due timers, then
 * sleeps until the next timer, a wake-up byte or activity on a watched descriptor.
 */
#include "platform/linux/PollEventLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <vector>

namespace fw::linux_backend {

PollEventLoop::PollEventLoop() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

PollEventLoop::~PollEventLoop() {
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
}

int64_t PollEventLoop::nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void PollEventLoop::wake() {
    if (wakeWrite_ >= 0) {
        char c = 1;
        // A failed write to a full pipe loses nothing: the bytes already there wake the loop.
        [[maybe_unused]] auto n = write(wakeWrite_, &c, 1);
    }
}

void PollEventLoop::drainWake() {
    char buf[64];
    while (wakeRead_ >= 0 && read(wakeRead_, buf, sizeof buf) > 0) {}
}

void PollEventLoop::run() {
    clearStop();
    while (!stopRequested()) {
        // Drained before the posted calls run: a wake() from here on leaves its byte in the pipe
        // and ends the coming poll at once. Draining later could swallow it.
        drainWake();
        runPosted();
        if (stopRequested()) break;
        const int64_t due = fireDueTimers();
        if (stopRequested()) break;
        int timeoutMs = -1;
        if (due >= 0) {
            const int64_t waitUs = due - nowMicros();
            // Rounded up, so 1500 microseconds wait 2 ms; rounding down would wake before the
            // timer is due and spin.
            timeoutMs = waitUs <= 0 ? 0 : int((waitUs + 999) / 1000);
        }
        std::vector<pollfd> fds;
        if (wakeRead_ >= 0) fds.push_back({wakeRead_, POLLIN, 0});
        for (int fd : watchedDescriptors()) fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), timeoutMs) <= 0) continue;
        for (const auto& p : fds)
            if (p.fd != wakeRead_ && (p.revents & (POLLIN | POLLHUP | POLLERR)) && !stopRequested()) runWatch(p.fd);
    }
}

void PollEventLoop::yieldFor(int fd, int maxMicros) {
    if (maxMicros < 0) maxMicros = 0;
    // Waiting for nothing is a turn for the other runnable programs: a sleep
    // of zero would still go through the timer (and its slack).
    if (fd < 0 && maxMicros == 0) {
        sched_yield();
        return;
    }
    timespec ts{maxMicros / 1000000, long(maxMicros % 1000000) * 1000};
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        ppoll(&p, 1, &ts, nullptr);
    } else {
        // nanosleep stores the remaining time in ts, so an interrupted sleep goes on with the rest
        // only.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
    }
}

} // namespace fw::linux_backend
