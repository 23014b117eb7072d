#include "platform/EventLoop.h"
#include "platform/MsgBox.h"
#include "platform/Services.h"
#include "platform/UiBackend.h"

namespace fw {

void MsgBox(const std::string& message) {
    EventLoop::NestedScope modal;
    uiBackend().messageBox(message);
}

void Beep() { uiBackend().beep(); }

void ShowURL(const std::string& url) {
    if (!uiBackend().showURL(url)) MsgBox("The address " + url + " could not be opened: no program of the desktop took it.");
}

} // namespace fw
