#pragma once
// The simulated desktop: processes, front application, keyboard, idle time and
// CPU ticks that a test scripts, and a record of the requests made of them.
#include <map>
#include <string>
#include <vector>

#include "platform/DesktopBackend.h"

namespace fw::sim {

struct SimProcess {
    int32_t pid = 0;
    std::string name;
    std::string path;
    bool visible = true;
    bool application = true; // false: a process that runs but is no application
    int nice = 0;            // for tests that model renice
    bool suspended = false;  // for tests that model kill -STOP / -CONT
    uint64_t started = 0;    // which process of that pid: a reused pid counts anew
    // DISPLAY in its environment; nothing: the environment cannot be read.
    std::optional<std::string> displayName = std::string(":0");
    // The owner its environment names (handOverOwner).
    std::optional<int32_t> handOverOwner;
};

struct DesktopRequest {
    enum Kind { Hide, Show, Quit, KeepAwake, SetFrontmost, Marker } kind;
    int32_t pid = 0;
    bool flag = false;  // Show: activate; SetFrontmost: the value
    std::string text;   // Marker: the window class
};

class SimDesktop : public DesktopBackend {
public:
    SimDesktop();

    // Scripting. Processes are enumerated in the order they were added, the
    // own process first. addProcess picks a fresh pid when none is given.
    int32_t addProcess(const std::string& name, const std::string& path = "", int32_t pid = 0);
    void removeProcess(int32_t pid);
    SimProcess& process(int32_t pid); // raises when unknown
    bool hasProcess(int32_t pid) const { return procs_.count(pid) != 0; }
    void setFront(int32_t pid) { front_ = pid; }
    int32_t front() const { return front_; }
    void setOwnName(const std::string& name) { process(ownPid_).name = name; }

    // Called as a cursor steps (before each isRunning check), with the number
    // of steps so far; a test can end a process in the middle of a walk.
    std::function<void(int)> onCursorStep;
    // Called before each query by name, with the name; a test can end a
    // process some time after it was told to go.
    std::function<void(const std::string&)> onNamedQuery;

    // Without a display, as on Linux, only the own process is listed and it
    // is the front one.
    bool display = true;
    // The display this program is on (ownDisplay).
    std::string displayName = ":0";

    KeyboardState keys;
    bool periodDown = false;
    uint64_t idleNanos = 0;
    std::optional<CpuTicks> ticks = CpuTicks{};
    std::string longName = "Test User";
    std::string shortName = "tester";
    // What a quit request does to another process: it quits (is removed) when
    // true, else it refuses (stays).
    bool processesAcceptQuit = true;

    // The remembered stopped processes (a gone one is not remembered), and
    // those resumeRemembered resumed, in that order.
    StopMemory rememberStopped(int32_t pid) override;
    void forgetStopped(int32_t pid) override;
    std::vector<int32_t> rememberedStopped() override;
    void resumeRemembered() override;
    std::vector<int32_t> resumedRemembered;
    // How many it keeps at once, as the Linux guard's table (a test makes it small).
    size_t stopMemoryCapacity = 8192;

    std::vector<DesktopRequest> requests;
    int keepAwakeCount() const;

    // The Dock tile. The system asking for its menu, as when the user clicks
    // the Dock icon: the items of the menu the listener answers with (none
    // when it answers 0 or no listener listens). A command delivered as for
    // a chosen item: true when a listener handled it. Both run as event
    // handlers. chooseDockMenuItem opens the menu and sends the command of
    // the item with that text; false when there is no such item.
    struct DockMenuItem {
        std::string text;
        int32_t command = 0;
    };
    std::vector<DockMenuItem> openDockMenu();
    bool sendCommand(int32_t command);
    bool chooseDockMenuItem(const std::string& text);
    std::string dockBadge;   // the badge label set last
    int dockBadgeSets = 0;   // how often it was set
    bool menusFail = false;  // NewMenu answers false

    // DesktopBackend
    std::vector<DesktopProcess> applications() override;
    bool hasDisplay() const override { return display; }
    std::optional<DesktopProcess> application(int32_t pid) override;
    bool isRunning(int32_t pid) override;
    // Every process of that exact name, application or not (all belong to the user).
    std::vector<int32_t> userProcessesNamed(const std::string& name) override;
    // The process's displayName; nothing when it is gone.
    std::optional<std::string> processDisplay(int32_t pid) override;
    // The process's handOverOwner; nothing when it is gone.
    std::optional<int32_t> handOverOwner(int32_t pid) override;
    std::string ownDisplay() const override { return displayName; }
    int32_t frontProcess() override;
    int32_t ownProcess() override { return ownPid_; }
    bool isVisible(int32_t pid) override;
    void hideProcess(int32_t pid) override;
    void showProcess(int32_t pid, bool activate) override;
    bool requestQuit(int32_t pid) override;
    bool ownFrontmost() override;
    void setOwnFrontmost(bool front) override;
    KeyboardState keyboard() override { return keys; }
    bool periodKeyDown() override { return periodDown; }
    uint64_t idleNanoseconds() override { return idleNanos; }
    void keepAwake() override;
    std::optional<CpuTicks> cpuTicks() override { return ticks; }
    std::string userLongName() override { return longName; }
    std::string userShortName() override { return shortName; }
    void createApplicationMarker(const std::string& windowClass) override;
    void listenApplicationEvents(CarbonApplicationEventsMBS& listener) override;
    void stopApplicationEvents(CarbonApplicationEventsMBS& listener) override;
    void setDockBadge(const std::string& label) override;
    bool canMakeMenu() override { return !menusFail; }

private:
    std::vector<std::pair<int32_t, uint64_t>> remembered_;
    uint64_t starts_ = 0;
    std::vector<CarbonApplicationEventsMBS*> listeners_;
    std::map<int32_t, SimProcess> procs_;
    std::vector<int32_t> order_;
    int32_t ownPid_ = 100;
    int32_t nextPid_ = 500;
    int32_t front_ = 0;
    int steps_ = 0;
};

} // namespace fw::sim
