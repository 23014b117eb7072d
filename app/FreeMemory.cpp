// The free-memory command: the tool ramsweep of the bundle's Parts folder,
// after every copy of this user still running has been ended.
#include <exception>

#include "app/App.h"
#include "app/AppCocoaMenuItem.h"
#include "app/ProcessCommands.h"
#include "app/RunningProcesses.h"
#include "app/ThreadedShell.h"
#include "monitor/WindowMain.h"
#include "platform/Date.h"
#include "platform/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/Shell.h"

namespace {
const char* const kSweepName = "ramsweep";
}

std::string App::RamsweepShellPath() {
    return fw::BundleResourceFolderMBS().Child("Parts").Child("ramsweep").ShellPath();
}

bool App::_SpecialOptimizeFreeRAM_Action() {
    try {
        auto main = WindowMain::Instance();
        // Everyone resumed first, as by a click on Resume Apps.
        main->PushButtonResumeAll()->Push();
        main->LogTimedMessage(fw::Date().ShortTime(), " Optimizing Free RAM");
        const std::string tool = RamsweepShellPath();
        // Events go on while the tool runs: the monitor keeps ticking.
        ThreadedShell shell;
        const auto sweeps = ProcessCommands::OwnProcessesNamed(kSweepName, false);
        if (auto end = ProcessCommands::EndOwnProcessesCommand(kSweepName, sweeps)) shell.execute(*end);
        shell.execute(tool);
    } catch (const fw::HarnessFailure&) {
        throw;
    } catch (const std::exception&) {
        // Dropped without a word.
    }
    return false;
}

void AppCocoaMenuItem::lDoOptimizeRAM() {
    const std::string tool = App::RamsweepShellPath();
    // Synchronous: the application waits until the tool has ended.
    fw::Shell shell;
    const auto sweeps = ProcessCommands::OwnProcessesNamed(kSweepName, false);
    if (auto end = ProcessCommands::EndOwnProcessesCommand(kSweepName, sweeps)) shell.Execute(*end);
    shell.Execute(tool);
}
