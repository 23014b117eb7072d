#pragma once
// The simulated system: Gestalt answers a test sets, console lines kept in a
// list, special folders inside a temporary folder of the test's own, a wall
// clock a test sets, launches recorded instead of made.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/SystemBackend.h"

namespace fw::sim {

class SimSystem : public SystemBackend {
public:
    // Creates a fresh temporary root; the special folders are its sub-folders
    // until a test points them elsewhere. As on Linux, home and the temporary
    // folder exist, the configuration folder does not.
    SimSystem();
    ~SimSystem() override;

    int32_t gestalt(const std::string& selector) override;
    void consoleLine(const std::string& line) override;
    std::string specialFolderPath(SpecialFolderKind which) override;
    std::string executableDisplayName() override { return executableName; }
    double wallClock() override;
    // US English formats: "3:07 PM", "Jan 5, 2024".
    std::string shortTime(double wall) override;
    std::string abbreviatedDate(double wall) override;

    // The wall clock stands at the moment a test set (2024-01-05 15:07:00 UTC
    // until then) and moves on with elapsedMicros, which SimWorld links to
    // its event loop's clock.
    void setWallClock(double unixSeconds);
    std::function<int64_t()> elapsedMicros;
    // The simulated local time zone, east of UTC.
    int utcOffsetSeconds = 0;

    std::string bundleResourcesPath() override { return resourcesPath; }
    // Records it; the process itself is left as it is.
    void protectMemory() override { memoryProtected = true; }
    bool memoryProtected = false;

    // One copy per role, as on Linux for one user and display: a second
    // claim of a role held calls the holder's onReopen at once and answers
    // null; when the holder declines (it is quitting) the second runs
    // unclaimed, as on Linux once its wait for the name has passed. The
    // role comes free when its claim goes.
    std::unique_ptr<InstanceClaim> claimInstance(const std::string& role, std::function<bool()> onReopen) override;
    bool instanceClaimed(const std::string& role) const { return instances_->count(role) != 0; }

    // Each launch gets a pid of its own (from 70000 on) and runs until the
    // test sets its running to false.
    int32_t launch(const std::string& executablePath, bool activate) override;
    bool launchedRunning(int32_t pid) override;
    // Recorded in the launch's signals. As a real engine does: a hand-over
    // ends it unless it is stopped (then it ends once continued) or hung,
    // Kill ends it whatever it does; onSignal then hears of it.
    bool signalLaunched(int32_t pid, LaunchedSignal which) override;

    // Answers 10.9.5 until a test says otherwise.
    void setSystemVersion(int major, int minor, int bugfix);
    // The "sysv" answer for a version: its digits in hexadecimal.
    static int32_t sysvFor(int major, int minor, int bugfix);
    void setGestalt(const std::string& selector, int32_t value) { gestaltAnswers[selector] = value; }
    // A selector in this set raises RuntimeException.
    std::set<std::string> gestaltRaises;
    std::map<std::string, int32_t> gestaltAnswers;

    std::vector<std::string> consoleLines;

    // The temporary root, removed with everything in it when the system goes.
    const std::string& root() const { return root_; }
    void setSpecialFolder(SpecialFolderKind which, const std::string& path) { folders_[which] = path; }

    std::string executableName = "Velloran";
    // The build's application bundle until a test points elsewhere.
    std::string resourcesPath;

    struct Launch {
        std::string path;
        bool activate = false;
        int32_t pid = 0;
        bool running = true;
        bool stopped = false; // SIGSTOP: it acts on nothing but Kill and Continue
        bool hung = false;    // acts on nothing but Kill
        bool handOverPending = false;
        std::vector<LaunchedSignal> received;
    };
    std::vector<Launch> launches;
    // Called at each launch, after it was recorded.
    std::function<void(const Launch&)> onLaunch;
    // Called after each signal a running launch got, with what it did.
    std::function<void(Launch&, LaunchedSignal)> onSignal;
    std::map<std::string, int> launchFailures;

private:
    std::string root_;
    double wallBase_ = 1704467220.0;
    int64_t elapsedAtBase_ = 0;
    std::map<SpecialFolderKind, std::string> folders_;
    std::shared_ptr<std::map<std::string, std::function<bool()>>> instances_ =
        std::make_shared<std::map<std::string, std::function<bool()>>>();
};

} // namespace fw::sim
