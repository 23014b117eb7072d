#pragma once
// The desktop as the product sees it: the running applications, the front one,
// the keyboard, the user's idle time, the machine's CPU tick counters and the
// Dock tile.
// Reached through fw::desktopBackend(); the framework classes ProcessMBS,
// Keyboard, DarwinVMStatisticsMBS, ... are thin fronts over it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fw {

class CarbonApplicationEventsMBS;

// One running application as the process cursor shows it.
struct DesktopProcess {
    int32_t pid = 0;
    std::string name; // display name
    std::string path; // file-system path of its executable; empty when unknown
};

// Cumulative CPU ticks of the whole machine since boot.
struct CpuTicks {
    uint64_t user = 0;
    uint64_t system = 0;
    uint64_t idle = 0;
    uint64_t nice = 0;
};

// The modifier keys, read in one query.
struct KeyboardState {
    bool shift = false;    // a Shift key is down
    bool capsLock = false; // Caps Lock is on
    bool command = false;  // the Command key (Control on Linux) is down
};

// What became of a process to be remembered as stopped: kept; gone (nothing
// to keep); or no room left for it, every place holding a process that still
// runs.
enum class StopMemory { Kept, Gone, NoRoom };

class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;

    // The running applications, the program's own process first. A fresh
    // snapshot at every call.
    virtual std::vector<DesktopProcess> applications() = 0;
    // Whether a display is there to show other applications: without one
    // only the own process is listed and the front never changes.
    virtual bool hasDisplay() const { return true; }
    // One application by process id; nothing when it is gone or is no application.
    virtual std::optional<DesktopProcess> application(int32_t pid) = 0;
    // Whether the process still runs, any process of the machine (a cursor
    // skips the ones that ended); see ProcessIsRunning.
    virtual bool isRunning(int32_t pid) = 0;
    // Every running process of the current user whose name (its executable's
    // file name) is exactly name, application or not: a program without a
    // window, which the cursor never lists, is found too.
    virtual std::vector<int32_t> userProcessesNamed(const std::string& name) = 0;
    // The X display a process of this user was started for: DISPLAY in its
    // environment ("" when it has none); nothing when the environment cannot
    // be read (another account's process, one that ended).
    virtual std::optional<std::string> processDisplay(int32_t pid) = 0;
    // The process whose planned end a program of this user obeys, as its
    // environment was given it at its start; nothing when it names none or
    // cannot be read.
    virtual std::optional<int32_t> handOverOwner(int32_t pid) = 0;
    // The display this program's desktop is (or would be) on; the one the
    // programs it starts get.
    virtual std::string ownDisplay() const = 0;
    // Whether the process was started for this program's display (":1" and
    // ":1.0" are one). A process whose environment cannot be read is not:
    // what runs for another display, or for no one known, is left alone.
    bool onOwnDisplay(int32_t pid);

    // The process of the front application; the own process when none is known.
    virtual int32_t frontProcess() = 0;
    virtual int32_t ownProcess() = 0;

    // Whether any window of the process is shown.
    virtual bool isVisible(int32_t pid) = 0;
    // Hide every window of the process.
    virtual void hideProcess(int32_t pid) = 0;
    // Show its hidden windows; activate brings it to the front as well.
    virtual void showProcess(int32_t pid, bool activate) = 0;
    // Ask the process politely to quit (close its windows). False when it has
    // no window to ask. The own process is not handled here: see requestOwnQuit.
    virtual bool requestQuit(int32_t pid) = 0;

    // The processes this program stopped and has not resumed since, kept with
    // their start time so that every way out of the program resumes them (a
    // pid that names another process by then is left alone). remember: false
    // when the process is gone. resumeRemembered: SIGCONT to each that is
    // still the process remembered, then forgets them all.
    virtual StopMemory rememberStopped(int32_t) { return StopMemory::Gone; }
    virtual void forgetStopped(int32_t) {}
    virtual std::vector<int32_t> rememberedStopped() { return {}; }
    virtual void resumeRemembered() {}

    // The program's own frontmost state.
    virtual bool ownFrontmost() = 0;
    virtual void setOwnFrontmost(bool front) = 0;

    virtual KeyboardState keyboard() = 0;
    // Whether the period key is down; asked apart, as only the Command-period
    // check needs it and it costs a query of its own.
    virtual bool periodKeyDown() = 0;
    // Nanoseconds since the user's last input.
    virtual uint64_t idleNanoseconds() = 0;
    // Tell the system the user is active, so that it does not go to sleep.
    virtual void keepAwake() = 0;
    // Nothing when the counters cannot be read.
    virtual std::optional<CpuTicks> cpuTicks() = 0;

    // The user's long (real) name and short (login) name.
    virtual std::string userLongName() = 0;
    virtual std::string userShortName() = 0;

    // The application (never the engine) calls this once at start-up: it owns
    // a window of this class from then on, shown or not, so that other
    // programs find it among the applications even when all its windows are hidden.
    virtual void createApplicationMarker(const std::string& windowClass) = 0;

    // The Dock tile. Linux has none: by default no application event ever
    // comes and the badge goes nowhere. The simulated desktop delivers the
    // events and records the badge.
    virtual void listenApplicationEvents(CarbonApplicationEventsMBS&) {}
    virtual void stopApplicationEvents(CarbonApplicationEventsMBS&) {}
    virtual void setDockBadge(const std::string&) {}
    // Whether a new menu can be made now.
    virtual bool canMakeMenu() { return true; }

    // A quit request addressed to the program's own process is the framework's
    // Quit: the application object installs it here.
    void setOwnQuitHandler(std::function<void()> handler) { ownQuit_ = std::move(handler); }
    // True when a handler took the request.
    bool requestOwnQuit() {
        if (!ownQuit_) return false;
        auto handler = ownQuit_; // the handler may replace itself
        handler();
        return true;
    }

private:
    std::function<void()> ownQuit_;
};

} // namespace fw
