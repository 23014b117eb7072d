#include "platform/EventLoop.h"
#include "platform/MsgBox.h"
#include "platform/Services.h"
#include "platform/UiBackend.h"
#include "platform/Window.h"

namespace fw {

void MsgBox(const std::string& message) {
    // The notice takes the activation from the active window, which gets it
    // back, and its Activate event, once the notice is closed.
    const std::shared_ptr<Window> active = uiBackend().session().active.lock();
    {
        EventLoop::NestedScope modal;
        uiBackend().messageBox(message);
    }
    if (active && !active->isClosed() && active->Visible() && uiBackend().session().active.lock() == active)
        active->userEvent("Activate", [w = active.get()] { w->Activate(); });
}

void Beep() { uiBackend().beep(); }

void ShowURL(const std::string& url) {
    if (!uiBackend().showURL(url)) MsgBox("The address " + url + " could not be opened: no program of the desktop took it.");
}

} // namespace fw
