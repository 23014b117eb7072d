/*
 * Stands in for the operating system with state held in memory and one temporary folder on the
 * real disk. The constructor creates that folder and the destructor removes it. Time is a base
 * value plus what elapsedMicros has counted since the base was set. Launches are entries in a list
 * whose flags signalLaunched() changes, and instance claims are entries in a shared table that
 * each claim clears when it is destroyed.
 */
#include "platform/sim/SimSystem.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/CalendarTime.h"
#include "platform/Exceptions.h"

namespace fw::sim {

SimSystem::SimSystem() : resourcesPath(VELLORAN_RESOURCES_DIR) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X characters, so it
    // needs this writable string.
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/velloran-sim-XXXXXX";
    if (!::mkdtemp(templ.data())) throw std::runtime_error("SimSystem: cannot create a temporary folder");
    root_ = templ;
    // Home and the temporary folder exist on every system; the configuration
    // folder, as on a fresh Linux account, not until someone creates it.
    ::mkdir((root_ + "/home").c_str(), 0700);
    ::mkdir((root_ + "/tmp").c_str(), 0700);
    setSystemVersion(10, 9, 5);
}

SimSystem::~SimSystem() {
    std::error_code ec;
    // The error_code form reports a failed removal through ec instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(root_, ec);
}

// 10.9.5 gives 0x1095. With the cap, 10.12.3 gives 0x1093, the same as 10.9.3, so only the
// separate "sys1" to "sys3" answers tell such versions apart.
int32_t SimSystem::sysvFor(int major, int minor, int bugfix) {
    // "sysv" holds the version as hexadecimal digits, two for the minor and the
    // bugfix number each capped at 9 (10.4.11 reads 0x1049).
    return int32_t(((major / 10) << 12) | ((major % 10) << 8) | ((minor > 9 ? 9 : minor) << 4) |
                   (bugfix > 9 ? 9 : bugfix));
}

void SimSystem::setSystemVersion(int major, int minor, int bugfix) {
    gestaltAnswers["sysv"] = sysvFor(major, minor, bugfix);
    gestaltAnswers["sys1"] = major;
    gestaltAnswers["sys2"] = minor;
    gestaltAnswers["sys3"] = bugfix;
}

int32_t SimSystem::gestalt(const std::string& selector) {
    // Checked first, so a selector that has an answer can still be made to fail.
    if (gestaltRaises.count(selector)) throw RuntimeException("Gestalt " + selector + " failed");
    auto it = gestaltAnswers.find(selector);
    if (it == gestaltAnswers.end()) throw RuntimeException("Gestalt " + selector + " is not known");
    return it->second;
}

void SimSystem::consoleLine(const std::string& line) { consoleLines.push_back(line); }

std::string SimSystem::specialFolderPath(SpecialFolderKind which) {
    // A folder set by the test wins. Otherwise application data and preferences share "config",
    // and any kind not named below gets "home".
    if (auto it = folders_.find(which); it != folders_.end()) return it->second;
    const char* name = which == SpecialFolderKind::ApplicationData ? "config"
                       : which == SpecialFolderKind::Preferences   ? "config"
                       : which == SpecialFolderKind::Temporary     ? "tmp"
                                                                   : "home";
    return root_ + "/" + name;
}

void SimSystem::setWallClock(double unixSeconds) {
    wallBase_ = unixSeconds;
    // Remembers the count at this moment so that earlier time is not added: set to 1000 at
    // 5,000,000 microseconds, the clock reads 1002 at 7,000,000. Without elapsedMicros it stands
    // still.
    elapsedAtBase_ = elapsedMicros ? elapsedMicros() : 0;
}

double SimSystem::wallClock() {
    const int64_t elapsed = elapsedMicros ? elapsedMicros() - elapsedAtBase_ : 0;
    return wallBase_ + static_cast<double>(elapsed) / 1e6;
}

std::string SimSystem::shortTime(double wall) {
    // The zone offset is added to the time before it is split into fields. If calendarTime gives
    // nothing, the text is empty.
    auto tm = calendarTime(wall + utcOffsetSeconds, false);
    if (!tm) return {};
    char buf[32];
    // Hours 0 and 12 both read 12: 0:05 becomes "12:05 AM", 15:07 becomes "3:07 PM".
    const int hour = tm->tm_hour % 12 == 0 ? 12 : tm->tm_hour % 12;
    std::snprintf(buf, sizeof buf, "%d:%02d %s", hour, tm->tm_min, tm->tm_hour < 12 ? "AM" : "PM");
    return buf;
}

std::string SimSystem::abbreviatedDate(double wall) {
    auto tm = calendarTime(wall + utcOffsetSeconds, false);
    if (!tm) return {};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[48];
    // tm_mon counts from 0 and tm_year from 1900; the long long sum keeps a very large year from
    // overflowing.
    std::snprintf(buf, sizeof buf, "%s %d, %lld", months[tm->tm_mon], tm->tm_mday, 1900LL + tm->tm_year);
    return buf;
}

int32_t SimSystem::launch(const std::string& executablePath, bool activate) {
    // The mapped value is an errno code. A launch that fails is not recorded and uses up no pid.
    if (auto it = launchFailures.find(executablePath); it != launchFailures.end())
        throw IOException("cannot launch " + executablePath + ": " + std::strerror(it->second), it->second);
    // The pid comes from the list's length, so pids stay unique only while no entry is removed
    // from launches.
    const int32_t pid = 70000 + int32_t(launches.size());
    Launch l;
    l.path = executablePath;
    l.activate = activate;
    l.pid = pid;
    launches.push_back(l);
    if (onLaunch) onLaunch(launches.back());
    return pid;
}

bool SimSystem::launchedRunning(int32_t pid) {
    for (const auto& l : launches)
        if (l.pid == pid) return l.running;
    return false;
}

bool SimSystem::signalLaunched(int32_t pid, LaunchedSignal which) {
    for (auto& l : launches) {
        if (l.pid != pid) continue;
        // A launch that has ended takes no signal: nothing is recorded, onSignal is not called,
        // and the answer is false as for an unknown pid.
        if (!l.running) return false;
        l.received.push_back(which);
        switch (which) {
        case LaunchedSignal::HandOver:
            // A stopped or hung launch cannot act on the request yet, so it is kept for a later
            // Continue.
            if (l.stopped || l.hung) l.handOverPending = true;
            else l.running = false;
            break;
        case LaunchedSignal::Continue:
            l.stopped = false;
            // A hand-over that came during the stop takes effect now, unless the launch is also
            // hung.
            if (l.handOverPending && !l.hung) l.running = false;
            break;
        case LaunchedSignal::Kill:
            l.running = false;
            break;
        }
        // Called after the flags have changed, so the callback sees the outcome.
        if (onSignal) onSignal(l, which);
        return true;
    }
    return false;
}

namespace {
class SimClaim : public InstanceClaim {
public:
    using Table = std::map<std::string, std::function<bool()>>;
    SimClaim(std::weak_ptr<Table> table, std::string role) : table_(std::move(table)), role_(std::move(role)) {}
    ~SimClaim() override {
        // The table is held weakly because a claim may outlive its SimSystem; then there is no
        // role left to free.
        if (auto t = table_.lock()) t->erase(role_);
    }

private:
    std::weak_ptr<Table> table_;
    std::string role_;
};
} // namespace

std::unique_ptr<InstanceClaim> SimSystem::claimInstance(const std::string& role, std::function<bool()> onReopen) {
    if (auto it = instances_->find(role); it != instances_->end()) {
        // A copy of the holder's: the call may end its claim.
        auto holder = it->second;
        // An empty onReopen counts as a holder that stays, so the second claim gets null.
        if (holder && !holder()) {
            consoleLine("The running copy of " + role + " is quitting: this one runs unclaimed");
            // A plain claim has no tie to the table, so dropping it leaves the holder's role in
            // place.
            return std::make_unique<InstanceClaim>();
        }
        return nullptr;
    }
    (*instances_)[role] = std::move(onReopen);
    return std::make_unique<SimClaim>(instances_, role);
}

} // namespace fw::sim
