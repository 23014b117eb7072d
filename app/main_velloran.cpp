// Velloran: the application object with its menu bar on the Qt windows, then
// the open event and the event loop until the application quits.
#include "app/App.h"
#include "platform/linux/StopGuard.h"
#include "platform/qt/QtServices.h"

int main(int argc, char** argv) {
    // However it ends, what it stopped runs again.
    fw::linux_backend::installStopGuard();
    fw::qt_backend::QtSession session(argc, argv, "Velloran");
    auto app = App::_NewAppInstance();
    app->_ApplicationAddMenuHandlers();
    app->Run();
    return 0;
}
