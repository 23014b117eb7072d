#pragma once
// The application object: the one instance of the program's application
// class. It receives the application-wide events and holds the state every
// part shares (the application lists, the nice value, the operating mode, the
// front process last seen, the preferences store, the credentials of the
// start-up), and it acts on every running application at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramConfig.h"
#include "platform/Application.h"

namespace fw {
class Timer;
class NSMenuMBS;
class NSStatusItemMBS;
} // namespace fw
class AppCocoaMenuItem;
class EngineKeeper;
class PreferencesItem;

class App : public fw::Application {
public:
    // appStoreMode. StoreBuildMode is never set by these builds.
    enum : int32_t { FullMode = 0, StoreBuildMode = 1, SuspendOnlyMode = 2 };

    // program: which of the two programs this object serves.
    explicit App(const ProgramConfig& program = ProgramConfig::Application());
    ~App() override;

    // What this program does differently (the application or the engine).
    const ProgramConfig& program() const { return program_; }

    // The application object in force; NilObjectException when there is none.
    static App& Instance();

    // Nice value given to applications left in the background (decimal text).
    std::string deniceValue;
    // The front application at the last check of the monitor.
    int32_t lastPID = 0;
    std::string lastName;
    // The one preferences store, made by firstRun.
    std::shared_ptr<PreferencesItem> pref;
    // AppNameLists: never reniced; suspended while in the background.
    std::string excludedApps;
    std::string suspendedApps;
    // 1 while the application is the active one.
    int32_t iAmActive = 0;
    int32_t appStoreMode = FullMode;
    // The version of the last run; 1111 once the start-up stored it.
    int32_t version = 0;
    // AppNameList of the applications suspended right now.
    std::string currentSuspendedApps;
    // The status menu: its item in the tray, its menu, and the objects of its
    // entries, kept here while the menu is shown.
    std::shared_ptr<fw::NSStatusItemMBS> AppEngineMenu;
    std::shared_ptr<fw::NSMenuMBS> men;
    std::vector<std::shared_ptr<AppCocoaMenuItem>> menitems;
    // The administrator's password and short name, in memory only (before 10.7).
    std::string password;
    std::string loginname;
    // 1 when the engine program is used (10.9 and later).
    int32_t VelloranEngineIsNeeded = 0;

    // Events.
    void Open() override;
    void EnableMenuItems() override;
    void Deactivate() override;
    void Activate() override;
    void CloseEvent() override;
    // The program was started again: the application shows its main window
    // and comes to the front (the engine does nothing).
    void Reopen() override;
    // In the engine, an exception that escaped a handler quits with status 1.
    void UnhandledException(const std::string& what, const std::string& message) override;

    // Menu handlers, bound to the items of MenuBar1 by name. True: the
    // command was handled.
    virtual bool _EditPreferences_Action();
    virtual bool _FileShowVelloranWindow_Action();
    virtual bool _HelpVisitourWebsite_Action();
    virtual bool _HelpFollowusonTwitter_Action();
    virtual bool _HelpAboutVelloran_Action();
    virtual bool _HelpVelloranHelp_Action();
    // Fetches the version file and tells whether a newer version exists.
    virtual bool _HelpCheckforUpdate_Action();
    virtual bool _SpecialResumeApplications_Action();
    virtual bool _SpecialSuspendApplications_Action();
    // Resumes every application, then runs the free-memory tool while events
    // go on; every failure is dropped.
    virtual bool _SpecialOptimizeFreeRAM_Action();
    virtual bool _SpecialProcesses_Action();
    virtual bool _SpecialQuitAllApplications_Action();
    // Asks whether to configure the applications to suspend.
    virtual bool _HelpAutoConfigure_Action();
    virtual bool _Untitled_Action();

    // The start-up, run by Open.
    virtual void firstRun();
    // In FullMode, the DeniceCommand to every running application not excluded.
    virtual void doDeniceApps();
    // Hidden suspended applications shown again, the record of suspended ones
    // emptied, then every running application set back to priority 0 (in
    // FullMode) and resumed.
    virtual void doReniceApps();
    // Lets the pending events run once (the waiting loops call it).
    virtual void AuthorizeRefresh();
    // The busiest processes, as /usr/bin/top lists them.
    virtual std::string doTop();
    // The clean-up of a quit with credentials held: doReniceApps, then the
    // process ends. Called from a window's close check while the application
    // quits, it first lets every other window close.
    virtual void AuthorizeCleanup();
    // Ends the program's own process.
    virtual void KillMyself();
    // The Dock badge: the number of applications suspended right now.
    virtual void updateDockBadge();
    // Builds the status menu and puts it into the tray (when there is one);
    // each call makes a new status item and keeps only the newest.
    virtual void AppMenuInit();
    // Takes the status menu out of the tray.
    virtual void AppMenuKill();
    // Shows the suspended applications hidden by the suspension again; they
    // stay suspended.
    virtual void UnHideSuspendedApps();
    // Adds the built-in application names to suspendedApps (in memory).
    virtual void AutoConfigureSuspendedApps();
    // Opens the credentials stored under "AutoUser" and "AutoPswd" into
    // loginname and password; nothing when both hold "*".
    virtual void DoDecryptCredentials();
    // Stores the envelopes of user and password under "AutoUser" and
    // "AutoPswd" ("*" both when both are "*"); the clear texts never enter
    // the store. Writes no file.
    virtual void DoEncryptCredentials(const std::string& user, const std::string& password);
    // Asks, and on "Yes" asks every other application to quit, then itself.
    virtual void doQuitAllApplications();
    // Hands currentSuspendedApps over through the preferences file and starts
    // the engine; on failure tells the user and quits. Nothing in the engine.
    // The engine started is watched (EngineKeeper): should it end unasked
    // while one is needed and no quit has begun, every application is
    // resumed (what it stopped must not stay stopped) and a new one is started.
    virtual void doLaunchVelloranEngine();
    // Stops the engine this copy started, taking over what it kept, and
    // waits (at most 2 seconds) until it has gone. Nothing in the engine.
    virtual void doKillVelloranEngine();
    // At the start, before this copy has an engine: ends the ones a copy
    // before left for this display. Nothing in the engine.
    void doEndLeftoverEngines();
    // The engine's watch on the application, the first step of its tick: once
    // no application of this user is named "Velloran" (whole name, any letter
    // case), it quits (status 0). Nothing in the application.
    virtual void EngineWatchdog();

    // The preferences store; NilObjectException while there is none.
    PreferencesItem& Pref();

    // The start-up before the event loop: the application object with its
    // menu bar MenuBar1 installed, and its menu handlers bound.
    static std::unique_ptr<App> _NewAppInstance();
    void _ApplicationAddMenuHandlers();
    // The free-memory tool in the bundle, as one shell word.
    static std::string RamsweepShellPath();

    // From the start of the quit on, commands of the user are ignored and
    // the monitor no longer runs: nothing is lowered or suspended after the
    // quit's clean-up restored it.
    bool quitBegun() const { return quitting(); }
    // Binds a menu item's name to a handler of the application; once the
    // quit has begun the command is taken and ignored.
    void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);

    // The privileged priority restore of the quit: "/usr/bin/renice 0" with
    // the process ids, in runs of at most kPidsPerPrivilegedRun; each process
    // whose renice failed is named in a console line of its own.
    void lRestorePriorities(const std::vector<int32_t>& pids);
    // The engine started last, 0 when none is watched or it was stopped.
    int32_t enginePid() const;

    // The running version's number.
    static constexpr int32_t kVersion = 1111;
    // How often the engine is looked at, and how soon after a start an engine
    // that ended is started again (an engine that cannot run is not started
    // in a tight loop).
    static constexpr int kEngineWatchMillis = 250;
    static constexpr int kEngineRestartMillis = 2000;
    static constexpr size_t kPidsPerPrivilegedRun = 300;
    // How long a stop waits for the engine to go.
    static constexpr int kEngineStopWaitMillis = 2000;

protected:
    void QuitBegins() override;
    void QuitRefused() override;

private:
    EngineKeeper& engine();
    const ProgramConfig& program_;
    std::unique_ptr<EngineKeeper> engine_;
    // The monitor timer's mode when the quit began, for a quit that is refused.
    int monitorMode_ = 0;
};
