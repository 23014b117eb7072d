// Velloran: the application object with its menu bar on the Qt windows, then
// the open event and the event loop until the application quits.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/App.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/StopGuard.h"
#include "platform/qt/QtServices.h"

int main(int argc, char** argv) {
    // However it ends, what it stopped runs again.
    fw::linux_backend::installStopGuard();
    // Even a kill -9, which no handler sees (no engine runs during a hand-over).
    fw::linux_backend::startStopGuardian();
    // The engines it starts take their planned end from this process alone.
    ::setenv(fw::linux_backend::kHandOverOwnerVariable, std::to_string(::getpid()).c_str(), 1);
    fw::linux_backend::raiseOpenFileLimit();
    fw::qt_backend::QtSession session(argc, argv, "Velloran");
    auto app = App::_NewAppInstance();
    // One Velloran per user and display: a second start shows the running
    // one's window and ends here, before any question or engine (with a
    // failure when the running one did not answer).
    if (!app->ClaimSingleInstance(kApplicationProcessName)) return app->exitStatus();
    app->_ApplicationAddMenuHandlers();
    app->Run();
    return app->exitStatus(); // non-zero when the start-up failed
}
