// VelloranEngine: started by Velloran from its bundle, it keeps the configured
// applications suspended while they are in the background and quits once
// Velloran has gone. No window of its own, no Qt: the model's windows and the
// poll loop over the Linux services.
#include "app/App.h"
#include "app/ProgramConfig.h"
#include "platform/Services.h"
#include "platform/UiBackend.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/StopGuard.h"

int main() {
    // First: however the engine ends from here on, what it stopped runs again.
    fw::linux_backend::installStopGuard();
    // Only the application that started it may end it without a resume.
    fw::linux_backend::takeHandOverOwnerFromEnvironment();
    fw::linux_backend::raiseOpenFileLimit();
    // No HTTP: the update check is a menu command, and the engine shows no
    // menu; leaving libcurl out keeps its resident memory small.
    fw::installServices(fw::linux_backend::makeLinuxServicesWithoutHttp());
    int status = 0;
    {
        App app(ProgramConfig::Engine());
        // One engine per user and display: a second leaves the first alone
        // and ends with 0, answered or not.
        if (app.ClaimSingleInstance(kEngineProcessName)) {
            app.Run();
            status = app.exitStatus();
        }
    }
    fw::uiBackend().discardWindows();
    return status;
}
