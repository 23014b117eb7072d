#pragma once
// A window manager of the test's own for its private X server: it maps every
// window asked for, and keeps per window what its client did. A withdrawal
// (the client unmapping its window) takes the manager a while to finish, as
// a busy one does; a map request that comes meanwhile is a burst, which a
// real manager may handle in an order that loses the window.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingWm {
public:
    RecordingWm(const std::string& display, int withdrawalMs);
    ~RecordingWm();
    RecordingWm(const RecordingWm&) = delete;
    RecordingWm& operator=(const RecordingWm&) = delete;

    // Whether it holds the display's window management.
    bool running() const { return running_; }

    struct History {
        int mapRequests = 0;
        int withdrawals = 0;
        int bursts = 0;  // map requests while a withdrawal was unfinished
        int dropped = 0; // map requests passed over (dropNextMapRequest)
        bool mapped = false;
        std::string events; // "map withdraw burst-map drop ..." in order
    };
    History of(unsigned long window) const;
    // Passes over the next map request, as a manager that lost it.
    void dropNextMapRequest();

private:
    void run();

    struct State;
    std::unique_ptr<State> s_;
    bool running_ = false;
    std::thread thread_;
};
