#include "app/App.h"

#include <algorithm>
#include <exception>

#include "app/AppNameList.h"
#include "app/ProcessCommands.h"
#include "app/RunningProcesses.h"
#include "app/CredentialEnvelope.h"
#include "app/EngineKeeper.h"
#include "app/LibraryModule.h"
#include "app/ThreadedShell.h"
#include "authorize/Authorize.h"
#include "monitor/WindowMain.h"
#include "platform/EventLoop.h"
#include "platform/Exceptions.h"
#include "platform/Date.h"
#include "platform/FolderItem.h"
#include "platform/FrontmostMBS.h"
#include "platform/MenuBar.h"
#include "platform/MsgBox.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/StoppedProcesses.h"
#include "platform/SystemBackend.h"
#include "platform/Timer.h"
#include "platform/Text.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"
#include "windows/OptionDialog.h"

using ProcessCommands::CurrentFront;
using ProcessCommands::ForEachRunningApplication;

namespace {

const char* const kNeedsAdministrator = "For full functionality, Velloran must be run with administrator privileges.";
const char* const kEngineProblem =
    "There was a problem installing the Velloran Engine.  Velloran may be improperly installed.";

// The applications Auto Configure adds, in this order.
const char* const kBuiltInApps[] = {"iTunes", "Safari",   "Mail",    "App Store", "Preview",
                                    "TextEdit", "Activity Monitor", "Twitter", "Contacts", "Calendar"};

// The busiest-process command lines, by system version. A and B ask for ten
// processes: tail keeps ten rows, and an eleventh would push out the busiest.
const char* const kTopA =
    "/usr/bin/top -l 2 -n 10 -o cpu -stats pid,command,cpu -user `/usr/bin/whoami` | /usr/bin/tail -n 10";
const char* const kTopB = "/usr/bin/top -l 2 -n 10 -o cpu -stats pid,command,cpu | /usr/bin/tail -n 10";
const char* const kTopC = "/usr/bin/top -o cpu -n 10 -l 2  | /usr/bin/tail -n 10 | /usr/bin/cut -c-24";
const char* const kTopD =
    "/usr/bin/top  -P '' -p '^aaaaa ^bbbbbbbbb       ^cccc% ' -o cpu -n 10 -l 2  | /usr/bin/tail -n 10";

} // namespace

App::App(const ProgramConfig& program) : program_(program) {}

App::~App() = default;

App& App::Instance() {
    auto* app = dynamic_cast<App*>(fw::Application::current());
    if (!app) throw fw::NilObjectException("there is no application object");
    return *app;
}

PreferencesItem& App::Pref() {
    if (!pref) throw fw::NilObjectException("the preferences store is not made yet");
    return *pref;
}

void App::Open() {
    if (!program_.isEngine) VelloranEngineIsNeeded = LibraryModule::GetSystemVersion() >= 10900 ? 1 : 0;
    firstRun();
}

void App::firstRun() {
    appStoreMode = program_.isEngine ? SuspendOnlyMode : FullMode;
    pref = std::make_shared<PreferencesItem>();
    if (program_.isEngine) {
        // The application's file, named by the application: the engine's
        // executable would name a folder of its own. Read once, never written.
        pref->readOnly = true;
        pref->openApplicationSupportPrefFile(kApplicationProcessName, "Velloran");
    } else {
        pref->initApplicationSupportPrefFile("Velloran");
    }
    excludedApps = pref->GetPrefString(PrefKeys::excludedApps, PrefDefaults::excludedApps);
    suspendedApps = pref->GetPrefString(PrefKeys::suspendedApps, PrefDefaults::suspendedApps);
    deniceValue = pref->GetPrefString(PrefKeys::deniceValue, PrefDefaults::deniceValue);
    version = pref->GetPrefNumber(PrefKeys::version, PrefDefaults::version);

    if (program_.isEngine) {
        // What the application had suspended when it started this engine.
        currentSuspendedApps = pref->GetPrefString(PrefKeys::currentSuspendedApps, PrefDefaults::currentSuspendedApps);
        // Those the application stopped, or stops next, for this engine to
        // keep: however it ends, it resumes them.
        if (!currentSuspendedApps.empty()) {
            const auto front = CurrentFront();
            ForEachRunningApplication([&](fw::ProcessMBS& p) {
                if (AppNameList::Contains(currentSuspendedApps, p.Name()) &&
                    ProcessCommands::MaySuspend(p.ProcessID(), p.Name(), front.pid))
                    fw::RememberStopped(p.ProcessID());
            });
        }
        // The first reference makes the main window and arms its timer,
        // whose tick is the engine's cycle; it is hidden before the event
        // loop runs.
        WindowMain::Instance()->Hide();
        return;
    }

    // Administrator rights: the keychain from 10.7 on, the preferences before.
    auto auth = Authorize::Instance();
    if (LibraryModule::GetSystemVersion() >= 10700) {
        if (auth->SetKeychainSudo("/usr/bin/renice", "Velloran") == 0) {
            fw::MsgBox(kNeedsAdministrator);
            appStoreMode = SuspendOnlyMode;
        }
    } else {
        loginname = pref->GetPrefString(PrefKeys::AutoUser, PrefDefaults::AutoUser);
        password = pref->GetPrefString(PrefKeys::AutoPswd, PrefDefaults::AutoPswd);
        DoDecryptCredentials();
        const bool ok = auth->DoLogin(loginname, password, true);
        DoEncryptCredentials(auth->GetUser(), auth->GetPassword());
        if (!ok) {
            fw::MsgBox(kNeedsAdministrator);
            appStoreMode = SuspendOnlyMode;
        }
    }
    auth->SetTimeOut(0);

    doDeniceApps();

    // The first reference creates the main window, and with it the monitor.
    // The choice is read first: the window, made visible, becomes active at
    // once and stores itself as shown. Kept hidden, it stays so next time.
    const bool shown = pref->GetPrefNumber(PrefKeys::WindowMainActive, PrefDefaults::WindowMainActive) == 1;
    auto main = WindowMain::Instance();
    if (shown) {
        main->Show();
    } else {
        main->Hide();
        pref->SetPrefNumber(PrefKeys::WindowMainActive, 0);
    }
    // A first run of this version: the main window whatever it was, the
    // help, and the configure question while nothing is configured.
    if (version != kVersion) {
        main->Show();
        _HelpVelloranHelp_Action(); // the help window of the mode
        if (suspendedApps.empty() || suspendedApps == "<|>") _HelpAutoConfigure_Action();
    }

    pref->SetPrefString(PrefKeys::currentSuspendedApps, "");
    version = kVersion;
    pref->SetPrefNumber(PrefKeys::version, kVersion);
    pref->WritePrefFile();

    if (pref->GetPrefBoolean(PrefKeys::showAppMenu, PrefDefaults::showAppMenu)) AppMenuInit();
}

void App::EnableMenuItems() {
    auto bar = fw::MenuBar::installed();
    auto item = bar ? bar->find("FileShowVelloranWindow") : nullptr;
    if (!item) return;
    // Looked up, never created: enabling a menu must not start the monitor.
    auto main = fw::Window::find<WindowMain>();
    item->setEnabled(!(main && main->Visible()));
}

void App::Reopen() {
    // Started again while it runs: the main window comes back, in front.
    if (program_.isEngine) return;
    fw::setFrontmostMBS(true);
    WindowMain::Instance()->Show();
}

void App::Deactivate() { iAmActive = 0; }

void App::Activate() { iAmActive = 1; }

void App::CloseEvent() {
    doKillVelloranEngine();
    if (appStoreMode != FullMode) doReniceApps();
    fw::ResumeRememberedStopped();
}

void App::UnhandledException(const std::string&, const std::string&) {
    // Start-up or a tick failed: the timer may never run again. Quitting
    // runs the close sequence, which resumes every process.
    if (program_.quitsOnUnhandledException) Quit(1);
}

void App::doDeniceApps() {
    if (appStoreMode != FullMode) return;
    fw::Shell shell;
    ForEachRunningApplication([&](fw::ProcessMBS& p) {
        if (AppNameList::Contains(excludedApps, p.Name())) return;
        if (auto command = ProcessCommands::DeniceCommand(deniceValue, p.ProcessID())) shell.Execute(*command);
    });
}

void App::doReniceApps() {
    UnHideSuspendedApps();
    currentSuspendedApps.clear();
    // Every application runs again first, then the priorities follow in one
    // privileged run: a password dialogue per application kept the last ones
    // stopped for minutes, and a logout in that time left them stopped.
    fw::Shell shell;
    std::vector<int32_t> pids;
    ForEachRunningApplication([&](fw::ProcessMBS& p) {
        shell.Execute(ProcessCommands::ResumeCommand(p.ProcessID()));
        pids.push_back(p.ProcessID());
    });
    // Also what this program stopped that no cursor lists (a lost display).
    fw::ResumeRememberedStopped();
    if (appStoreMode == FullMode) lRestorePriorities(pids);
}

void App::lRestorePriorities(const std::vector<int32_t>& pids) {
    for (size_t at = 0; at < pids.size(); at += kPidsPerPrivilegedRun) {
        const size_t end = std::min(pids.size(), at + kPidsPerPrivilegedRun);
        std::string command = "/usr/bin/renice 0";
        for (size_t i = at; i < end; ++i) command += " " + fw::Str(int64_t(pids[i]));
        // The time the single commands had, and a little for each process.
        const int timeout = 6 + int((end - at) / 50);
        auto auth = Authorize::Instance();
        // A run where any took the value has its one console line from the
        // runner; each process that did not is named here, once.
        auth->DoSudo(command, timeout);
        const std::string output = "\n" + fw::ReplaceAll(auth->GetSudoResult(), "\r", "\n") + "\n";
        for (size_t i = at; i < end; ++i)
            if (output.find("\nrenice: " + fw::Str(int64_t(pids[i])) + ": failed\n") != std::string::npos)
                fw::consoleLine("sudo " + ProcessCommands::ReniceCommand(pids[i]) + " failed");
    }
}

void App::AuthorizeRefresh() { fw::DoEvents(); }

std::string App::doTop() {
    ThreadedShell shell;
    if (LibraryModule::GetSystemVersion() >= 10600) {
        shell.execute(kTopA);
        // An older top knows no -user option: ask for every user's processes.
        if (fw::ContainsCI(shell.result, "/usr/bin/top usage:")) shell.execute(kTopB);
    } else if (LibraryModule::GetSystemVersion() < 10500) {
        shell.execute(kTopC);
    } else {
        shell.execute(kTopD);
    }
    return fw::ReplaceAll(fw::ReplaceAll(shell.result, "+", " "), "-", " ");
}

void App::AuthorizeCleanup() {
    // Called from a close check while the application quits: the other
    // windows' close sequences (a preferences window saving its edits) run
    // before the process ends.
    if (quitting()) closeWindowsForQuit();
    doReniceApps();
    KillMyself();
}

void App::KillMyself() {
    fw::Shell shell;
    shell.Execute("/bin/kill " + fw::Str(int64_t(fw::desktopBackend().ownProcess())));
}

void App::UnHideSuspendedApps() {
    doKillVelloranEngine();
    // The next engine runs before anything is stopped again, so that some
    // engine always keeps them; quitting, none starts: one started now would
    // stop the applications again after the quit has resumed them.
    if (VelloranEngineIsNeeded == 1 && !quitBegun()) doLaunchVelloranEngine();
    fw::Shell shell;
    const auto front = CurrentFront();
    const std::string list = AppNameList::Remove(currentSuspendedApps, front.name);
    ForEachRunningApplication([&](fw::ProcessMBS& p) {
        if (!AppNameList::Contains(list, p.Name()) ||
            !ProcessCommands::MaySuspend(p.ProcessID(), p.Name(), front.pid))
            return;
        if (Pref().GetPrefBoolean(PrefKeys::hideSuspendedApps, PrefDefaults::hideSuspendedApps)) {
            shell.Execute(ProcessCommands::ResumeCommand(p.ProcessID()));
            shell.Execute(ProcessCommands::SetVisibleCommand(p.Name(), true));
        }
        shell.Execute(ProcessCommands::SuspendCommand(p.ProcessID()));
    });
}

void App::AutoConfigureSuspendedApps() {
    for (const char* name : kBuiltInApps) {
        if (AppNameList::Contains(suspendedApps, name)) continue;
        suspendedApps = AppNameList::Append(suspendedApps, name);
        excludedApps = AppNameList::Remove(excludedApps, name);
    }
}

void App::DoDecryptCredentials() {
    const std::string user = Pref().GetPrefString(PrefKeys::AutoUser, PrefDefaults::AutoUser);
    const std::string pswd = Pref().GetPrefString(PrefKeys::AutoPswd, PrefDefaults::AutoPswd);
    if (user == "*" && pswd == "*") return;
    loginname = CredentialEnvelope::Open(user, CredentialEnvelope::UserKey());
    password = CredentialEnvelope::Open(pswd, CredentialEnvelope::PasswordKey());
}

void App::DoEncryptCredentials(const std::string& user, const std::string& pswd) {
    if (user == "*" && pswd == "*") {
        Pref().SetPrefString(PrefKeys::AutoUser, "*");
        Pref().SetPrefString(PrefKeys::AutoPswd, "*");
        return;
    }
    using namespace CredentialEnvelope;
    Pref().SetPrefString(PrefKeys::AutoUser, Seal(user, kUserSuffix, UserKey()));
    Pref().SetPrefString(PrefKeys::AutoPswd, Seal(pswd, kPasswordSuffix, PasswordKey()));
}

void App::doQuitAllApplications() {
    // No is both the default and the cancel answer: only a deliberate Yes quits.
    const std::string answer = OptionDialog::Instance()->Ask("Are you sure you wish to quit all open applications?",
                                                             "Stop", "D:C:No|Yes", "", false);
    if (!fw::EqualsCI(answer, "Yes")) return;
    fw::ProcessMBS self;
    self.GetCurrentProcess();
    const int32_t own = self.ProcessID();
    ForEachRunningApplication([&](fw::ProcessMBS& p) {
        if (p.ProcessID() != own && !fw::EqualsCI(p.Name(), "loginwindow")) p.QuitProcess();
    });
    self.GetCurrentProcess();
    self.QuitProcess();
}

EngineKeeper& App::engine() {
    if (!engine_) engine_ = std::make_unique<EngineKeeper>(*this);
    return *engine_;
}

int32_t App::enginePid() const { return engine_ ? engine_->pid() : 0; }

void App::doLaunchVelloranEngine() {
    if (!program_.controlsEngine) return;
    try {
        engine().launch();
    } catch (const fw::HarnessFailure&) {
        throw;
    } catch (const std::exception&) {
        fw::MsgBox(kEngineProblem);
        Quit();
    }
}

void App::doKillVelloranEngine() {
    if (program_.controlsEngine) engine().stop();
}

void App::doEndLeftoverEngines() {
    if (program_.controlsEngine) engine().endLeftovers();
}

void App::EngineWatchdog() {
    if (!program_.watchesApplication) return;
    bool found = false;
    ForEachRunningApplication([&](fw::ProcessMBS& p) {
        if (fw::EqualsCI(p.Name(), kApplicationProcessName)) found = true;
    });
    if (found) return;
    if (!fw::desktopBackend().hasDisplay())
        fw::consoleLine("No X display: the engine cannot see Velloran, so it quits");
    Quit(0);
}

void App::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
    fw::Application::AddMenuHandler(itemName, [this, handler = std::move(handler)] {
        if (quitBegun()) return true;
        return handler();
    });
}

void App::QuitBegins() {
    auto main = fw::Window::find<WindowMain>();
    auto timer = main ? main->TimerMain() : nullptr;
    monitorMode_ = timer ? timer->Mode() : fw::Timer::ModeOff;
    if (timer) timer->setMode(fw::Timer::ModeOff);
    if (engine_) engine_->quitBegins();
}

void App::QuitRefused() {
    auto main = fw::Window::find<WindowMain>();
    if (auto timer = main ? main->TimerMain() : nullptr; timer && monitorMode_ != fw::Timer::ModeOff)
        timer->setMode(monitorMode_);
    if (engine_) engine_->quitRefused();
}
