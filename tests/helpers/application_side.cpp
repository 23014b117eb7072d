// The application's side of the engine's integration tests, until the
// application program itself is built: the application object on the Linux
// services, with the marker window that lets the engine find it, hands its
// list over and starts the engine from the build's bundle, then waits with no
// window shown until it is ended. Its settings come from the shared file in
// $XDG_CONFIG_HOME, as the test wrote them.
#include "app/App.h"
#include "platform/DesktopBackend.h"
#include "platform/EventLoop.h"
#include "platform/Services.h"
#include "platform/UiBackend.h"
#include "platform/linux/LinuxServices.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"

int main() {
    fw::installServices(fw::linux_backend::makeLinuxServices());
    fw::desktopBackend().createApplicationMarker("Velloran");
    App app;
    app.pref = std::make_shared<PreferencesItem>();
    app.pref->openApplicationSupportPrefFile("Velloran", "Velloran");
    app.suspendedApps = app.pref->GetPrefString(PrefKeys::suspendedApps, "");
    app.currentSuspendedApps = app.pref->GetPrefString(PrefKeys::currentSuspendedApps, "");
    app.VelloranEngineIsNeeded = 1;
    app.doLaunchVelloranEngine();
    fw::eventLoop().run();
    fw::uiBackend().discardWindows();
    return 0;
}
