#pragma once
// The engine's life as one copy of the application sees it: the engine this
// copy launched (known by its pid, reached through the hold the launch keeps
// on that very process), its planned stop, the watch that replaces one that
// ended unasked, and the end of the engines a copy before left on this
// display. Another copy's engine is never ended: two copies on one display
// would otherwise end each other's engine in turn.
#include <cstdint>
#include <memory>
#include <vector>

namespace fw {
class Timer;
} // namespace fw
class App;

class EngineKeeper {
public:
    explicit EngineKeeper(App& app);
    ~EngineKeeper();
    EngineKeeper(const EngineKeeper&) = delete;
    EngineKeeper& operator=(const EngineKeeper&) = delete;

    // Hands the list of suspended applications over through the preferences
    // file, launches the engine and watches it; an engine of ours still
    // running is stopped first. Raises what the hand-over or the launch raised.
    void launch();
    // The planned stop of the engine this copy launched (nothing when none
    // runs): this program first keeps the applications the engine may hold
    // stopped (its own guard resumes them however it ends), then asks the
    // engine to end without resuming anything. One that has not ended in
    // kEngineStopWaitMillis (a stopped one cannot act) is continued and
    // killed. The watch stays off until the next launch.
    void stop();
    // This user's engines for this display left by a copy that is gone,
    // ended the ordinary way (each resumes what it kept); those still there
    // after the wait are continued, then killed. For the start only, before
    // this copy has an engine.
    void endLeftovers();

    // The engine launched last and still looked after; 0 when none.
    int32_t pid() const { return pid_; }

    // The quit's turns: no watch while it runs; a refused quit watches again.
    void quitBegins();
    void quitRefused();

private:
    void watch();
    void keepWhatTheEngineHolds();
    // This user's engines started for this display, but pid_.
    std::vector<int32_t> otherEnginesHere();
    // Yields until done answers true or millis have passed; done's last answer.
    template <class Done>
    bool waitUntil(Done done, int millis);

    App& app_;
    int32_t pid_ = 0;
    // Another engine holding the engine's name, looked after in place of one
    // of ours (by pid: it is no launch of ours).
    int32_t adopted_ = 0;
    bool lost_ = false;
    int64_t startedMicros_ = 0;
    std::shared_ptr<fw::Timer> watch_;
};
