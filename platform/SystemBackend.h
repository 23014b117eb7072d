#pragma once
// Services of the operating system beside the desktop's applications and
// windows: Gestalt, the console, special folders, the clock and the user's
// date formats, starting programs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fw {

enum class SpecialFolderKind { ApplicationData, Preferences, Temporary, Home };

// What a program launch started can be sent, through the hold kept on that
// very process (never a later one that got its pid).
enum class LaunchedSignal {
    HandOver, // end now, leaving what it keeps as it is: the sender takes it over
    Continue, // run again after a stop
    Kill,     // end at once, whatever it is doing
};

// This program's hold on its role as the one running copy; let go when it goes.
class InstanceClaim {
public:
    virtual ~InstanceClaim() = default;
    // False for a start that must end without running: a copy of this user
    // holds the role and never answered.
    virtual bool mayRun() const { return true; }
};

class SystemBackend {
public:
    virtual ~SystemBackend() = default;

    // The answer to a Gestalt selector ("sysv", "sys1", "sys2", "sys3").
    // Raises RuntimeException when the selector cannot be answered.
    virtual int32_t gestalt(const std::string& selector) = 0;

    // One line on the system console.
    virtual void consoleLine(const std::string& line) = 0;

    // Absolute path of a special folder. Raises IOException when there is none.
    virtual std::string specialFolderPath(SpecialFolderKind which) = 0;

    // The display name of the running program's executable file ("Velloran").
    virtual std::string executableDisplayName() = 0;

    // The wall clock: seconds since 1970-01-01 00:00:00 UTC, with a fraction.
    virtual double wallClock() = 0;
    // A moment as wallClock gives it, as the user reads it: in the local time
    // zone and the user's formats, its hours and minutes, or its date with an
    // abbreviated month name. Empty for a moment no calendar can show.
    virtual std::string shortTime(double wall) = 0;
    virtual std::string abbreviatedDate(double wall) = 0;

    // The Resources folder of the running program's bundle
    // (X.app/Contents/Resources); a program that runs from no bundle (a test)
    // gets the build's application bundle.
    virtual std::string bundleResourcesPath() = 0;

    // Starts the executable file at path with no arguments, detached (a
    // session of its own, not a child of this program), and returns its
    // process id once it runs. activate asks for it to come to the front.
    // Raises IOException when it cannot be started.
    virtual int32_t launch(const std::string& executablePath, bool activate) = 0;
    // Whether a program launch started still runs: that very process, not a
    // later one that got its pid. False for a pid launch did not give; once
    // false, the program is forgotten, and a later launch forgets every one
    // that has ended whether asked about or not.
    virtual bool launchedRunning(int32_t pid) = 0;
    // Sends which to a program launch started that still runs; false when it
    // no longer does or launch did not give that pid.
    virtual bool signalLaunched(int32_t pid, LaunchedSignal which) = 0;

    // From now on to the end of the process: no core file, and no other
    // process of the user may trace it or read its memory (it holds secrets).
    virtual void protectMemory() = 0;

    // Makes this program the running copy of role for its user and X display
    // for as long as the claim lives: a later start of the same role then
    // calls onReopen here, from the event loop. onReopen answers whether
    // this copy takes the request; one that is quitting declines, and the
    // later start runs instead (it takes the role once it comes free). Null
    // when another copy holds the role and took the request: this one should
    // end. Where no claim can be made the program runs unclaimed (a claim
    // that holds nothing). By default every claim holds nothing.
    virtual std::unique_ptr<InstanceClaim> claimInstance(const std::string& role, std::function<bool()> onReopen);
};

} // namespace fw
