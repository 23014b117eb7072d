#pragma once
// The framework's timer: off, fire once, or fire every period, on the loop's clock.
#include <functional>
#include <memory>

namespace fw {

class Timer {
public:
    enum { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };

    Timer();
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Mode() const { return mode_; }
    // Setting a mode other than off arms the timer one period from now.
    void setMode(int mode);
    int Period() const { return period_; }
    // A new period while armed counts again from now.
    void setPeriod(int milliseconds);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Start counting the period again from now.
    void Reset();

    // Raised when the timer fires; the default calls onAction.
    virtual void Action();
    std::function<void()> onAction;

    // Called by the event loop when the timer falls due.
    void fire();
    bool running() const { return running_; }

private:
    void rearm();
    int mode_ = ModeOff;
    int period_ = 1000;
    bool enabled_ = true;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace fw
